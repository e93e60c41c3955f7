/// <reference types="vite/client" />

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

// Lucide icons are imported one module per icon, so that neither the bundle nor the tests load
// the whole set.
declare module '@lucide/vue/dist/esm/icons/*.mjs' {
  import type { LucideIcon } from '@lucide/vue'
  const icon: LucideIcon
  export default icon
}
