// An HTML page made safe for the sandboxed preview frame, with its local images and style
// sheets inlined (the frame has no way to reach local files itself).
import { mimeTypeOf } from '../../lib/imageTypes'
import { cleanReference, isRemoteReference, referenceExtension } from '../../lib/markdownRenderer'
import { DocumentResources, type ResourceUse } from './documentResources'
import { bytesToBase64, readBinaryFile } from './localFiles'

function isLocalReference(reference: string | null): reference is string {
  return !!reference && !isRemoteReference(reference) && !reference.startsWith('//') && !reference.startsWith('#')
}

function dataMimeType(path: string): string {
  const extension = referenceExtension(path)
  const mime = mimeTypeOf(extension)
  if (mime !== 'application/octet-stream') return mime
  return extension === 'css' ? 'text/css' : mime
}

// The frame's document is written into it, so its address is about:srcdoc while its links
// resolve against our own page: a link would load our page, or an address of ours, into the
// frame. A link to a fragment of the page is made to name the frame's own address and so
// scrolls within it; every other link opens a new window, which the sandbox refuses.
function holdLinks(doc: Document): void {
  for (const link of Array.from(doc.querySelectorAll('a[href], area[href]'))) {
    const href = link.getAttribute('href')!.trim()
    if (href.startsWith('#')) {
      link.setAttribute('href', `about:srcdoc${href}`)
      link.removeAttribute('target')
    } else {
      link.setAttribute('target', '_blank')
    }
  }
}

// Answers the serialised document, or the empty text when `isCurrent` says the render has
// moved on by the time every resource has settled. `workspace` bounds the files the page may
// show (its own folder when empty).
export async function prepareHtmlDocument(
  text: string,
  filePath: string,
  isCurrent: () => boolean,
  workspace = '',
): Promise<string> {
  const doc = new DOMParser().parseFromString(text, 'text/html')
  doc.querySelectorAll('script, base').forEach((element) => element.remove())
  // A refresh would take the frame to another address: the page stays as it is.
  doc.querySelectorAll('meta[http-equiv]').forEach((meta) => {
    if (meta.getAttribute('http-equiv')!.trim().toLowerCase() === 'refresh') meta.remove()
  })
  for (const element of Array.from(doc.querySelectorAll('*'))) {
    for (const attribute of Array.from(element.attributes)) {
      if (attribute.name.toLowerCase().startsWith('on')) element.removeAttribute(attribute.name)
    }
    // URL parsing drops tabs and line breaks, so "java\tscript:" is still a script link.
    const href = element.getAttribute('href')
    // eslint-disable-next-line no-control-regex
    if (href !== null && /^javascript:/i.test(href.trim().replace(/[\u0000-\u0020]/g, ''))) {
      element.removeAttribute('href')
    }
  }

  holdLinks(doc)

  const resources = new DocumentResources(filePath, workspace)
  const jobs: Promise<void>[] = []
  const inline = (
    element: Element,
    reference: string,
    use: ResourceUse,
    apply: (bytes: Uint8Array, path: string) => void,
  ) => {
    jobs.push(
      resources
        .resolve(cleanReference(reference), use)
        .then(async (path) => apply(await readBinaryFile(path), path))
        .catch(() => element.remove()),
    )
  }
  for (const element of Array.from(doc.querySelectorAll('img[src], source[src], video[src], audio[src]'))) {
    const reference = element.getAttribute('src')
    if (!isLocalReference(reference)) continue
    inline(element, reference, 'picture', (bytes, path) =>
      element.setAttribute('src', `data:${dataMimeType(path)};base64,${bytesToBase64(bytes)}`),
    )
  }
  for (const link of Array.from(doc.querySelectorAll('link'))) {
    const rel = (link.getAttribute('rel') ?? '').toLowerCase().split(/\s+/)
    const reference = link.getAttribute('href')
    if (!rel.includes('stylesheet') || !isLocalReference(reference)) continue
    inline(link, reference, 'stylesheet', (bytes) => {
      const style = doc.createElement('style')
      // TextDecoder drops a leading byte-order mark and replaces malformed bytes.
      style.textContent = new TextDecoder('utf-8').decode(bytes)
      link.replaceWith(style)
    })
  }
  await Promise.allSettled(jobs)
  if (!isCurrent()) return ''
  return doc.documentElement.outerHTML
}
