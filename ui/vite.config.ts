/// <reference types="vitest/config" />
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

// The app embeds exactly three files: index.html, one style sheet and one script bundle.
// Everything else (fonts, images the sheets refer to) is inlined, nothing is split off, and
// the page carries no inline script or style.
export default defineConfig({
  plugins: [vue()],
  clearScreen: false,
  publicDir: false,
  server: {
    port: 1420,
    strictPort: true,
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'safari16',
    cssCodeSplit: false,
    assetsInlineLimit: () => true,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    chunkSizeWarningLimit: 4096,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
  },
})
