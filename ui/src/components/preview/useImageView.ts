// The image view's file: read through the image cache, the current image first and then its
// neighbours and the rest of the folder, one read at a time.
import { ref, watch, type Ref } from 'vue'
import { errorText } from '../../lib/errorText'
import { ObjectUrlCache } from './localFiles'

export function useImageView(
  props: { filePath: string; imagePaths: string[]; imageIndex: number },
  isImage: Ref<boolean>,
) {
  const cache = new ObjectUrlCache()
  const url = ref('')
  const loading = ref(false)
  const error = ref('')
  const byteLength = ref(0)
  const naturalWidth = ref(0)
  const naturalHeight = ref(0)
  let loadId = 0
  let preloadRunId = 0

  function preloadOrder(): string[] {
    const paths = props.imagePaths ?? []
    const n = paths.length
    if (!n) return []
    const base = props.imageIndex >= 0 ? props.imageIndex : 0
    const order = [paths[base]]
    if (n > 1) order.push(paths[(base + 1) % n], paths[(base - 1 + n) % n])
    order.push(...paths)
    return [...new Set(order.filter((path) => !!path))]
  }

  async function preload() {
    const run = ++preloadRunId
    for (const path of preloadOrder()) {
      if (run !== preloadRunId) return
      await cache.load(path).catch(() => undefined)
    }
  }

  async function load() {
    const id = ++loadId
    error.value = ''
    byteLength.value = 0
    naturalWidth.value = 0
    naturalHeight.value = 0
    if (!isImage.value || !props.filePath) {
      url.value = ''
      loading.value = false
      return
    }
    const cached = cache.entries.get(props.filePath)
    if (cached) {
      url.value = cached.url
      byteLength.value = cached.byteLength
      loading.value = false
      void preload()
      return
    }
    // A shown image stays until its successor is ready.
    if (!url.value) loading.value = true
    try {
      const entry = await cache.load(props.filePath)
      if (id !== loadId) return
      url.value = entry.url
      byteLength.value = entry.byteLength
      void preload()
    } catch (failure) {
      if (id === loadId) {
        url.value = ''
        error.value = `Failed to load image: ${errorText(failure)}`
      }
    } finally {
      if (id === loadId) loading.value = false
    }
  }

  function onLoad(event: Event) {
    const image = event.target as HTMLImageElement
    naturalWidth.value = image.naturalWidth
    naturalHeight.value = image.naturalHeight
  }

  watch(() => props.filePath, load, { immediate: true })

  watch(
    () => props.imagePaths,
    (paths) => {
      const keep = new Set(paths ?? [])
      cache.prune((path) => keep.has(path))
      if (isImage.value) void preload()
    },
    { deep: true },
  )

  function dispose(): void {
    cache.clear()
    ++loadId
    ++preloadRunId
  }

  return { url, loading, error, byteLength, naturalWidth, naturalHeight, onLoad, dispose }
}
