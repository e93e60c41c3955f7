// The style sheet is built in this order: the terminal emulator's own rules, our global sheet,
// then the components' scoped rules, so that a component's own rule wins a tie.
import '@xterm/xterm/css/xterm.css'
import './styles/global.css'
import { createApp } from 'vue'
import App from './App.vue'

createApp(App).mount('#app')
