"""The window, the page and the framework's roads between them, on the real window."""

import unittest

from lyrnox_e2e import LyrnoxApp


class WindowTest(unittest.TestCase):
    def test_window_opens_with_its_title_and_size_and_the_page_loads(self):
        with LyrnoxApp(name='window-opens') as app:
            self.assertEqual(app.title(), 'Lyrnox')
            self.assertEqual(app.invoke('plugin:window|title'), 'Lyrnox 0.5')
            self.assertEqual(app.invoke('plugin:window|inner_size'),
                             {'width': 1100, 'height': 700})
            self.assertEqual(app.execute('return document.documentElement.lang;'), 'zh-CN')
            self.assertEqual(app.close(), 0)

    def test_commands_answer_and_a_bad_call_is_refused_with_the_dispatcher_text(self):
        with LyrnoxApp(name='commands', state={'zoom': 115}) as app:
            state = app.invoke('load_state')
            self.assertEqual(state['zoom'], 115)
            answer = app.call('load_state', {'unexpected': 1})
            self.assertTrue(answer['ok'])
            answer = app.call('save_state', {})
            self.assertFalse(answer['ok'])
            self.assertIn('save_state', answer['error'])
            answer = app.call('no_such_command')
            self.assertEqual(answer, {'ok': False, 'error': 'Command no_such_command not found'})


if __name__ == '__main__':
    unittest.main()
