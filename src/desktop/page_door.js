// The door of the page to the native side, made in the main frame's own script world of the
// application's page by the web process's part of the window. `send` sends a call text to the
// window and settles `resolve` with the answer's value (the JSON answer parsed, or a Uint8Array
// of a byte answer) or `reject` with the rejection text. Only `call` is handed to the page, frozen.
(send) => Object.freeze({
  call: (text) => new Promise((resolve, reject) => send(String(text), resolve, reject)),
})
