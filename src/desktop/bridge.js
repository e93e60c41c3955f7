// The bridge between the page and the native side. It runs in a script world of its own in
// the main frame of the application's page, the only place where the native handler can be
// reached. The page asks through "lyrnox-ipc-call" events on its document, whose detail is
// "<call id>\n<command>\n<JSON arguments>"; the answer comes back as a "lyrnox-ipc-answer"
// event with the detail "<call id>\n<kind><text>".
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.lyrnox;
  const answer = (detail) =>
    document.dispatchEvent(new CustomEvent('lyrnox-ipc-answer', { detail }));
  document.addEventListener('lyrnox-ipc-call', (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    const split = call.indexOf('\n');
    if (split < 0) return;
    const id = call.slice(0, split);
    handler.postMessage(call.slice(split + 1)).then(
      (text) => answer(id + '\n' + text),
      (error) => answer(id + '\ne' + String((error && error.message) || error)),
    );
  });
})();
