// Rendered Markdown with its local images loaded through the native side into object URLs.
// The document is rendered a piece at a time: each piece is parsed once, in a document that
// loads nothing, has its images prepared and is handed over as nodes, so that the first screen
// can show while the rest is still being rendered in later tasks.
import { cleanReference, isImageReference, isRemoteReference, renderMarkdownPieces } from '../../lib/markdownRenderer'
import { errorText } from '../../lib/errorText'
import { DocumentResources } from './documentResources'
import { type CachedFile, type ObjectUrlCache } from './localFiles'

// What a failed image shows: nothing, in the box the style sheet draws (a transparent picture
// of the box's proportions, so that the reference itself is never requested from the page).
export const failedImageSource =
  "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='5' height='2'/%3E"

async function loadLocalImage(
  cache: ObjectUrlCache,
  reference: string,
  resources: DocumentResources,
): Promise<{ path: string; entry: CachedFile }> {
  const path = await resources.resolve(cleanReference(reference), 'picture')
  return { path, entry: await cache.load(path) }
}

type PendingImage = { element: HTMLImageElement; reference: string; src: string | null }

// The local images of a piece, and links to image files turned into linked images. A local
// image shows nothing (an empty source, in the place of its attribute) until its file is read.
function collectImages(root: ParentNode): PendingImage[] {
  const images: PendingImage[] = []
  for (const image of Array.from(root.querySelectorAll('img'))) {
    const reference = image.getAttribute('src') ?? ''
    if (reference && !isRemoteReference(reference)) images.push({ element: image, reference, src: reference })
  }
  for (const link of Array.from(root.querySelectorAll('a'))) {
    const reference = link.getAttribute('href') ?? ''
    if (!reference || isRemoteReference(reference) || !isImageReference(reference)) continue
    const image = link.ownerDocument.createElement('img')
    image.alt = (link.textContent ?? '').trim() || 'Image'
    image.className = 'markdown-linked-image'
    link.replaceChildren(image)
    link.classList.add('markdown-image-link')
    images.push({ element: image, reference, src: null })
  }
  for (const { element, src } of images) if (src !== null) element.setAttribute('src', '')
  return images
}

function escapeTextNode(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/\u00a0/g, '&nbsp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
}

// The HTML of top-level nodes, as the inner HTML of an element holding them would be.
export function serialiseNodes(nodes: Node[]): string {
  let html = ''
  for (const node of nodes) {
    if (node.nodeType === Node.ELEMENT_NODE) html += (node as Element).outerHTML
    else if (node.nodeType === Node.TEXT_NODE) html += escapeTextNode((node as Text).data)
  }
  return html
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

// A task after the next frame (or after a tenth of a second, should no frame come), so that the
// first piece is painted before the rest is rendered.
const afterNextFrame = () =>
  new Promise<void>((resolve) => {
    let done = false
    const go = () => {
      if (!done) setTimeout(resolve, 0)
      done = true
    }
    requestAnimationFrame(go)
    setTimeout(go, 100)
  })

// Renders the text; show, when given, receives each piece's nodes as soon as they are ready
// (it places them in the page). The answer is the HTML of the whole document once every image
// has settled, or the empty text when the render stopped being current before its last piece.
// `workspace` bounds the files the document may show (its own folder when empty).
export async function renderMarkdownDocument(
  text: string,
  basePath: string,
  cache: ObjectUrlCache,
  isCurrent: () => boolean,
  show?: (nodes: Node[]) => void,
  workspace = '',
): Promise<string> {
  const resources = new DocumentResources(basePath, workspace)
  const inert = document.implementation.createHTMLDocument('')
  const nodes: Node[] = []
  const inUse = new Set<string>()
  const loads: Promise<void>[] = []
  const pieces = renderMarkdownPieces(text)
  // Each piece after the first is rendered in a task of its own, the second after the frame
  // that shows the first.
  for (let count = 0; ; count++) {
    if (count > 0) {
      await (count === 1 && show ? afterNextFrame() : nextTask())
      if (!isCurrent()) return ''
    }
    const next = pieces.next()
    if (next.done) break
    const html = next.value
    const holder = inert.createElement('div')
    holder.innerHTML = html
    const images = collectImages(holder)
    const piece = Array.from(holder.childNodes)
    holder.replaceChildren()
    const adopted = piece.map((node) => document.adoptNode(node))
    nodes.push(...adopted)
    show?.(adopted)
    for (const { element, reference } of images) {
      loads.push(
        loadLocalImage(cache, reference, resources).then(
          ({ path, entry }) => {
            if (!isCurrent()) return
            inUse.add(path)
            element.setAttribute('src', entry.url)
          },
          (error: unknown) => {
            element.setAttribute('src', failedImageSource)
            element.classList.add('markdown-image-error')
            element.title = `Failed to load image: ${errorText(error)}`
          },
        ),
      )
    }
  }
  await Promise.allSettled(loads)
  if (isCurrent()) cache.prune((path) => inUse.has(path))
  return serialiseNodes(nodes)
}
