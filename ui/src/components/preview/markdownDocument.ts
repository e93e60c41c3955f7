// Rendered Markdown with its local images loaded through the native side into object URLs.
import { cleanReference, isImageReference, isRemoteReference, renderMarkdown } from '../../lib/markdownRenderer'
import { errorText } from '../../lib/errorText'
import { type CachedFile, type ObjectUrlCache, resolveLocalResource } from './localFiles'

async function loadLocalImage(
  cache: ObjectUrlCache,
  reference: string,
  basePath: string,
): Promise<{ path: string; entry: CachedFile }> {
  const path = await resolveLocalResource(basePath, cleanReference(reference))
  return { path, entry: await cache.load(path) }
}

export async function renderMarkdownDocument(
  text: string,
  basePath: string,
  cache: ObjectUrlCache,
  isCurrent: () => boolean,
): Promise<string> {
  const doc = new DOMParser().parseFromString(renderMarkdown(text), 'text/html')
  const images: { element: HTMLImageElement; reference: string }[] = []
  for (const image of Array.from(doc.body.querySelectorAll('img'))) {
    const reference = image.getAttribute('src') ?? ''
    if (reference && !isRemoteReference(reference)) images.push({ element: image, reference })
  }
  for (const link of Array.from(doc.body.querySelectorAll('a'))) {
    const reference = link.getAttribute('href') ?? ''
    if (!reference || isRemoteReference(reference) || !isImageReference(reference)) continue
    const image = doc.createElement('img')
    image.alt = (link.textContent ?? '').trim() || 'Image'
    image.className = 'markdown-linked-image'
    link.replaceChildren(image)
    link.classList.add('markdown-image-link')
    images.push({ element: image, reference })
  }

  const inUse = new Set<string>()
  await Promise.allSettled(
    images.map(({ element, reference }) =>
      loadLocalImage(cache, reference, basePath).then(
        ({ path, entry }) => {
          if (!isCurrent()) return
          inUse.add(path)
          element.setAttribute('src', entry.url)
        },
        (error: unknown) => {
          element.classList.add('markdown-image-error')
          element.title = `Failed to load image: ${errorText(error)}`
        },
      ),
    ),
  )
  if (isCurrent()) cache.prune((path) => inUse.has(path))
  return doc.body.innerHTML
}
