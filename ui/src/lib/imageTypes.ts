// The picture files the interface shows, by extension (lower case, no dot), with their types.
export const imageMimeTypes: Record<string, string> = {
  avif: 'image/avif',
  bmp: 'image/bmp',
  gif: 'image/gif',
  heic: 'image/heic',
  heif: 'image/heif',
  ico: 'image/x-icon',
  jfif: 'image/jpeg',
  jpeg: 'image/jpeg',
  jpg: 'image/jpeg',
  png: 'image/png',
  svg: 'image/svg+xml',
  tif: 'image/tiff',
  tiff: 'image/tiff',
  webp: 'image/webp',
}

export const imageExtensions: ReadonlySet<string> = new Set(Object.keys(imageMimeTypes))

export function mimeTypeOf(extension: string): string {
  return Object.hasOwn(imageMimeTypes, extension) ? imageMimeTypes[extension] : 'application/octet-stream'
}
