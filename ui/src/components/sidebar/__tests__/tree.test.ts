import { describe, expect, it } from 'vitest'
import {
  clampWidth,
  entryFullPath,
  iconAndTone,
  menuPosition,
  visibleRows,
  type DirectoryEntry,
} from '../tree'

const dir = (path: string): DirectoryEntry => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  is_dir: true,
  readable: false,
})
const file = (path: string, readable = true): DirectoryEntry => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  is_dir: false,
  readable,
})

// /w: src/ (loaded: main.ts, lib/ (loaded: util.ts)), docs/ (never listed), README.md
const listings = new Map<string, DirectoryEntry[]>([
  ['/w', [dir('/w/src'), dir('/w/docs'), file('/w/README.md')]],
  ['/w/src', [dir('/w/src/lib'), file('/w/src/main.ts')]],
  ['/w/src/lib', [file('/w/src/lib/util.ts')]],
])
const root = listings.get('/w')!

function rows(expanded: string[], filter: string, loading: string[] = []) {
  return visibleRows(
    { listings, expanded: new Set(expanded), loading: new Set(loading) },
    root,
    0,
    filter,
  ).map((r) => `${r.depth}:${r.name}${r.expanded ? '+' : ''}${r.loading ? '~' : ''}`)
}

describe('visibleRows', () => {
  it('shows only the expanded folders without a filter', () => {
    expect(rows([], '')).toEqual(['0:src', '0:docs', '0:README.md'])
    expect(rows(['/w/src'], '')).toEqual(['0:src+', '1:lib', '1:main.ts', '0:docs', '0:README.md'])
    expect(rows(['/w/src', '/w/src/lib'], '')).toEqual([
      '0:src+',
      '1:lib+',
      '2:util.ts',
      '1:main.ts',
      '0:docs',
      '0:README.md',
    ])
  })

  it('keeps an expanded folder that is still listing open and marks it loading', () => {
    expect(rows(['/w/docs'], '', ['/w/docs'])).toEqual(['0:src', '0:docs+~', '0:README.md'])
  })

  it('searches every loaded listing, collapsed folders included, with the path to each match', () => {
    expect(rows([], 'util')).toEqual(['0:src', '1:lib', '2:util.ts'])
    // lib matches by name; its child matches by its path
    expect(rows([], 'lib')).toEqual(['0:src', '1:lib', '2:util.ts'])
  })

  it('matches names and whole paths, so the workspace path matches every loaded row', () => {
    expect(rows([], 'readme')).toEqual(['0:README.md'])
    expect(rows([], '/w')).toEqual(['0:src', '1:lib', '2:util.ts', '1:main.ts', '0:docs', '0:README.md'])
  })

  it('finds nothing in folders never listed', () => {
    expect(rows([], 'nothing-here')).toEqual([])
  })
})

describe('iconAndTone', () => {
  it.each([
    [{ name: 'src', is_dir: true, expanded: false }, 'folder', 'folder'],
    [{ name: 'src', is_dir: true, expanded: true }, 'folder-open', 'folder'],
    [{ name: 'notes.MD', is_dir: false }, 'book-open-text', 'book'],
    [{ name: 'book.epub', is_dir: false }, 'book-open-text', 'book'],
    [{ name: 'a.docx', is_dir: false }, 'file-text', 'office'],
    [{ name: 'a.log', is_dir: false }, 'file-text', 'document'],
    [{ name: 'a.pdf', is_dir: false }, 'file-text', 'pdf'],
    [{ name: 'index.htm', is_dir: false }, 'globe', 'web'],
    [{ name: 'PHOTO.JPG', is_dir: false }, 'image', 'image'],
    [{ name: 'a.jsonl', is_dir: false }, 'braces', 'data'],
    [{ name: 'a.xlsx', is_dir: false }, 'file-spreadsheet', 'sheet'],
    [{ name: 'a.sqlite', is_dir: false }, 'database', 'database'],
    [{ name: '.env', is_dir: false }, 'file-cog', 'config'],
    [{ name: 'run.ps1', is_dir: false }, 'square-terminal', 'shell'],
    [{ name: 'Dockerfile', is_dir: false }, 'file-code', 'code'],
    [{ name: 'makefile', is_dir: false }, 'file-code', 'code'],
    [{ name: 'App.vue', is_dir: false }, 'file-code', 'code'],
    [{ name: 'archive.tar.gz', is_dir: false }, 'file-archive', 'archive'],
    [{ name: 'song.flac', is_dir: false }, 'music-2', 'media'],
    [{ name: 'clip.webm', is_dir: false }, 'video', 'media'],
    [{ name: 'README', is_dir: false }, 'file', 'default'],
    [{ name: 'slides.pptx', is_dir: false }, 'file', 'default'],
    [{ name: 'trailing.', is_dir: false }, 'file', 'default'],
  ])('%o gets %s / %s', (row, icon, tone) => {
    expect(iconAndTone(row)).toEqual({ icon, tone })
  })
})

describe('entryFullPath', () => {
  it.each([
    [{ name: 'a.md', path: '/w/a.md' }, '/w/a.md'],
    [{ name: 'A.MD', path: 'C:\\w\\a.md' }, 'C:\\w\\a.md'],
    [{ name: 'sub', path: '/w/sub/' }, '/w/sub/'],
    [{ name: 'a.md', path: '/w' }, '/w/a.md'],
    [{ name: 'a.md', path: 'C:\\w\\' }, 'C:\\w\\a.md'],
    [{ name: 'b', path: 'C:\\w/x/' }, 'C:\\w/x\\b'],
  ])('%o gives %s', (entry, expected) => {
    expect(entryFullPath(entry)).toBe(expected)
  })
})

describe('clampWidth', () => {
  it.each([
    [1100, 50, 200],
    [1100, 333.4, 333],
    [1100, 333.5, 334],
    [1100, 900, 560],
    [700, 500, 420],
    [700, 100, 200],
    [400, 300, 200],
    [400, 0, 200],
  ])('window %i, pointer %d gives %i', (innerWidth, x, width) => {
    expect(clampWidth(x, innerWidth)).toBe(width)
  })
})

describe('menuPosition', () => {
  it('keeps the menu 4 pixels inside the window', () => {
    expect(menuPosition(1099, 699, false, 1100, 700)).toEqual({ left: 1100 - 224 - 4, top: 700 - 202 - 4 })
    expect(menuPosition(1099, 699, true, 1100, 700)).toEqual({ left: 872, top: 700 - 162 - 4 })
    expect(menuPosition(0, 0, false, 1100, 700)).toEqual({ left: 4, top: 4 })
    expect(menuPosition(100, 120, true, 1100, 700)).toEqual({ left: 100, top: 120 })
  })
})
