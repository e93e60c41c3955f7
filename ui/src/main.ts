// The style sheet is built in this order: the terminal emulator's own rules, the root
// component's scoped rules, then our global sheet, which therefore wins ties.
import '@xterm/xterm/css/xterm.css'
import { createApp } from 'vue'
import App from './App.vue'
import './styles/global.css'

createApp(App).mount('#app')
