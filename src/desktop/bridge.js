// The bridge between the page and the native side. It runs in a script world of its own in
// the main frame of the application's page, the only place where the native handler can be
// reached. The page asks through "lyrnox-ipc-call" events on its document, whose detail is
// "<call id>\n<command>\n<JSON arguments>"; the answer comes back as a "lyrnox-ipc-answer"
// event with the detail "<call id>\n<kind><text>": "o" and the JSON answer, "e" and the
// rejection text, or "b" and the token under which a byte answer waits on the IPC scheme.
// Scripts of the native side that run in this world call through lyrnoxBridge.invoke.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.lyrnox;
  const failure = (error) => 'e' + String((error && error.message) || error);
  // One call, "<command>\n<JSON arguments>"; done receives the answer "<kind><text>".
  const post = (call, done) =>
    handler.postMessage(call).then(done, (error) => done(failure(error)));
  document.addEventListener('lyrnox-ipc-call', (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    const split = call.indexOf('\n');
    if (split < 0) return;
    const id = call.slice(0, split);
    post(call.slice(split + 1), (text) =>
      document.dispatchEvent(new CustomEvent('lyrnox-ipc-answer', { detail: id + '\n' + text })),
    );
  });
  // Resolves with the JSON answer or a byte answer's bytes, rejects with the rejection text.
  const invoke = async (command, args = {}) => {
    const text = await new Promise((resolve) => post(command + '\n' + JSON.stringify(args), resolve));
    const body = text.slice(1);
    if (text.charAt(0) === 'o') return JSON.parse(body);
    if (text.charAt(0) !== 'b') throw new Error(body);
    const response = await fetch('lyrnox-ipc://localhost/bytes/' + body);
    if (!response.ok) throw new Error('byte answer unavailable (' + response.status + ')');
    return new Uint8Array(await response.arrayBuffer());
  };
  globalThis.lyrnoxBridge = Object.freeze({ invoke });
})();
