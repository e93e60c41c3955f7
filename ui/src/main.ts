// The style sheet is built in this order: the terminal emulator's own rules, our global rules
// (theme, base, document typography, syntax colours, scroll bars, print), then the components'
// scoped rules, so that a component's own rule wins a tie.
import '@xterm/xterm/css/xterm.css'
import './styles/theme.css'
import './styles/base.css'
import './styles/document.css'
import './styles/syntax.css'
import './styles/scrollbars.css'
import './styles/print.css'
import { createApp } from 'vue'
import App from './App.vue'

createApp(App).mount('#app')
