// The bridge between the page and the native side. It runs in a script world of its own in
// the main frame of the application's page, the only place where the native handler can be
// reached. The page asks through "lyrnox-ipc-call" events on its document, whose detail is
// "<call id>\n<command>\n<JSON arguments>"; the answer comes back as a "lyrnox-ipc-answer"
// event with the detail "<call id>\n<kind><text>": "o" and the JSON answer, "e" and the
// rejection text, or "b" and the token under which a byte answer waits on the IPC scheme.
// The native side takes the call as it stands and answers it with the call id in front, so
// the bridge only carries the texts across.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.lyrnox;
  const answer = (text) =>
    document.dispatchEvent(new CustomEvent('lyrnox-ipc-answer', { detail: text }));
  document.addEventListener('lyrnox-ipc-call', (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    handler.postMessage(call).then(answer, (error) => {
      const split = call.indexOf('\n');
      if (split > 0)
        answer(call.slice(0, split) + '\ne' + String((error && error.message) || error));
    });
  });
})();
