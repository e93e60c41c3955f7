"""The window, the page and the framework's roads between them, on the real window."""

import time
import unittest

from lyrnox_e2e import LyrnoxApp


class PageTest(unittest.TestCase):
    """One window shared by the checks that leave it as it was."""

    @classmethod
    def setUpClass(cls):
        cls.data = bytes(range(256)) * 4096 + b'end'
        cls.app = LyrnoxApp(name='page', workspace={'data.bin': cls.data, 'empty.bin': b''},
                            state={'zoom': 115}).start()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()

    def test_window_opens_with_its_title_and_size_and_the_page_loads(self):
        app = self.app
        self.assertEqual(app.title(), 'Lyrnox')
        self.assertEqual(app.invoke('plugin:window|title'), 'Lyrnox 0.5')
        self.assertEqual(app.invoke('plugin:window|inner_size'), {'width': 1100, 'height': 700})
        self.assertEqual(app.execute('return document.documentElement.lang;'), 'zh-CN')
        self.assertEqual(app.execute('return location.href;'), 'lyrnox://localhost/index.html')

    def test_commands_answer_and_bad_calls_are_refused_with_the_dispatcher_text(self):
        app = self.app
        self.assertEqual(app.invoke('load_state')['zoom'], 115)
        answer = app.call('save_state', {})
        self.assertFalse(answer['ok'])
        self.assertIn('save_state', answer['error'])
        self.assertEqual(app.call('no_such_command'),
                         {'ok': False, 'error': 'Command no_such_command not found'})

    def test_a_byte_answer_reaches_the_page_as_its_bytes(self):
        answer = self.app.call('read_binary_file', {'path': str(self.app.workspace / 'data.bin')})
        self.assertTrue(answer['ok'], answer)
        self.assertEqual(answer['length'], len(self.data))
        self.assertEqual(bytes(answer['bytes']), self.data[:4096])
        empty = self.app.call('read_binary_file', {'path': str(self.app.workspace / 'empty.bin')})
        self.assertEqual((empty['ok'], empty['length'], empty['bytes']), (True, 0, []))

    def test_a_channel_delivers_a_thousand_messages_in_order(self):
        app = self.app
        channel = app.open_channel()
        app.invoke('e2e_channel_burst',
                   {'count': 1000, 'onEvent': app.channel_reference(channel)})
        app.wait_for(f'window.__lyrnoxE2E.messages({channel}).length >= 1000', 20,
                     'a thousand channel messages')
        messages = app.channel_messages(channel)
        self.assertEqual([m['index'] for m in messages], list(range(1000)))

    def test_built_in_commands_pass_only_with_a_grant(self):
        app = self.app
        self.assertEqual(app.invoke('plugin:app|version'), '0.5.35')
        self.assertEqual(app.invoke('plugin:app|name'), 'Lyrnox 0.5')
        for command in ('plugin:window|set_title', 'plugin:window|close',
                        'plugin:webview|print', 'plugin:shell|open'):
            self.assertEqual(app.call(command, {'value': 'x'}),
                             {'ok': False, 'error': f'Command {command} not allowed by ACL'})
        # The page's listener gets what the page emits.
        listener = app.execute_async('''
            const done = arguments[arguments.length - 1];
            const id = 424242;
            const ipc = window.__lyrnoxIpc;
            const previous = ipc.event.bind(ipc);
            ipc.event = (ids, name, payload) => {
              if (ids.includes(id)) done({name, payload});
              else previous(ids, name, payload);
            };
            window.__lyrnoxE2E.call('plugin:event|listen',
              {event: 'e2e://ping', target: {kind: 'Any'}, handler: id}, () =>
                window.__lyrnoxE2E.call('plugin:event|emit',
                  {event: 'e2e://ping', payload: {n: 7}}, () => {}));
        ''')
        self.assertEqual(listener, {'name': 'e2e://ping', 'payload': {'n': 7}})

    def test_inline_scripts_and_handler_attributes_do_not_run_inline_styles_apply(self):
        app = self.app
        app.execute('''
            const box = document.createElement('div');
            box.id = 'e2e-inserted';
            box.innerHTML = '<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" '
              + 'onerror="window.__e2eHandlerRan = true" onload="window.__e2eHandlerRan = true">'
              + '<span style="color: rgb(1, 2, 3)">styled</span>';
            document.body.appendChild(box);
            const script = document.createElement('script');
            script.textContent = 'window.__e2eInlineRan = true';
            document.body.appendChild(script);
        ''')
        time.sleep(0.5)
        self.assertEqual(app.execute('return [window.__e2eInlineRan === true, '
                                     'window.__e2eHandlerRan === true];'), [False, False])
        self.assertEqual(app.execute(
            "return getComputedStyle(document.querySelector('#e2e-inserted span')).color;"),
            'rgb(1, 2, 3)')

    def test_only_the_main_frame_of_our_page_has_the_door_to_the_native_side(self):
        # The door is made in the main frame's own world only: no frame (our own page, a
        # same-origin document or an object URL) has one, no script message handler exists, and
        # the page cannot replace it.
        reachable = self.app.execute_async('''
            const done = arguments[arguments.length - 1];
            const door = (w) => Boolean(w && w.__lyrnoxNative);
            const handler = (w) => Boolean(w && w.webkit && w.webkit.messageHandlers &&
                                           w.webkit.messageHandlers.lyrnox);
            const replaced = (() => {
                try { window.__lyrnoxNative = null; } catch (error) {}
                try { window.__lyrnoxNative.call = null; } catch (error) {}
                return window.__lyrnoxNative === null ||
                       typeof window.__lyrnoxNative.call !== 'function';
            })();
            const frames = [0, 1, 2].map(() => document.createElement('iframe'));
            frames[0].srcdoc = '<p>frame</p>';
            frames[1].src = URL.createObjectURL(new Blob(['<p>blob</p>'], {type: 'text/html'}));
            frames[2].src = '/index.html';
            let loaded = 0;
            for (const frame of frames) {
                frame.onload = () => {
                    if (++loaded < frames.length) return;
                    const r = [door(window), replaced, handler(window),
                               ...frames.flatMap((f) => [door(f.contentWindow),
                                                         handler(f.contentWindow)])];
                    frames.forEach((f) => f.remove());
                    done(r);
                };
                document.body.appendChild(frame);
            }
        ''')
        self.assertEqual(reachable, [True, False, False] + [False, False] * 3)

    def test_the_page_cannot_be_navigated_away(self):
        app = self.app
        app.execute("location.href = 'https://example.invalid/';")
        time.sleep(0.5)
        self.assertEqual(app.execute('return location.href;'), 'lyrnox://localhost/index.html')


class CloseTest(unittest.TestCase):
    def test_a_message_dialog_opens_and_closing_the_window_ends_the_process_with_zero(self):
        with LyrnoxApp(name='close') as app:
            app.execute("window.__lyrnoxE2E.call('plugin:dialog|message', "
                        "{message: 'Hello', title: 'Lyrnox 0.5', kind: 'info'}, "
                        "(answer) => { window.__e2eDialog = answer; });")
            time.sleep(1.0)
            # The dialog waits for the user: no refusal, no answer yet.
            self.assertIsNone(app.execute('return window.__e2eDialog || null;'))
            self.assertEqual(app.close(), 0)

    def test_the_window_keeps_its_minimum_size(self):
        with LyrnoxApp(name='minimum') as app:
            app.set_window_rect(width=600, height=400)
            time.sleep(0.5)
            size = app.invoke('plugin:window|inner_size')
            self.assertGreaterEqual(size['width'], 800)
            self.assertGreaterEqual(size['height'], 500)
            self.assertEqual(app.close(), 0)


if __name__ == '__main__':
    unittest.main()
