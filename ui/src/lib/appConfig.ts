// What the interface takes from the application's configuration.
import { app } from '../../../config/lyrnox.conf.json'

// The main window's title, also the title of every message dialog.
export const appTitle: string = app.windows[0].title
