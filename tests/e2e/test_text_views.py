"""Long text views in the real window where their blocks meet: numbered code lines, a Markdown
document's source lines and the paragraphs of a text file are laid out in blocks that the engine
skips away from the screen. A selection from one block into the next gives the same text as one
inside a block and reports its line numbers to the agent context; Find steps from a match at the
end of one block to the next block and on to a block far below that has not been laid out yet,
and centres each match."""

import json
import time
import unittest

from preview_fixture import WindowTest, choose, open_file

LINES = 3000


def code_line(n):
    return f'int value{n:04d} = {n};  // row {n:04d} of the code'


def source_line(n):
    return f'Row {n:04d} of the *source* with <b>{n}</b> & more'


def paragraph(n):
    return f'Paragraph {n:04d} says hello\nand goes on {n:04d}.'


def files():
    return {
        'long.cpp': '\n'.join(code_line(n) for n in range(1, LINES + 1)) + '\n',
        'long.md': '\n'.join(source_line(n) for n in range(1, LINES + 1)) + '\n',
        'long.txt': '\n\n'.join(paragraph(n) for n in range(1, LINES + 1)) + '\n',
    }


# Each view: the file, its view, the selector of its rows (a line or a paragraph), the selector
# of the element holding a row's text inside the row (none: the row itself) and the row's source.
VIEWS = [
    ('long.cpp', 'rendered', '.code-view .code-line', '.line-content', code_line),
    ('long.md', 'source', '.source-document .source-line', '.source-line-content', source_line),
    ('long.txt', 'rendered', '.ebook-document > p', None, paragraph),
]


class TextViewsTest(WindowTest):
    name = 'text-views'
    first_row = 'long.cpp'
    files = staticmethod(files)

    def open_view(self, name, view, rows):
        app = self.app
        open_file(app, name)
        app.wait_for(f'document.querySelector(".preview-statusbar span")?.textContent === {json.dumps(name)}', 10)
        if name.endswith('.md'):
            choose(app, 'View:', view)
        app.wait_for(f'document.querySelectorAll({json.dumps(rows)}).length >= {LINES}', 20)
        app.execute('window.getSelection().removeAllRanges();'
                    'document.querySelector(".preview-scroll").scrollTop = 0;')

    def select(self, rows, text, first, last):
        """Selects from the sixth character of row `first` (1-based) to the sixth of `last`."""
        return self.app.execute(
            'const rows = document.querySelectorAll(arguments[0]);'
            'const at = (n, offset) => {'
            '  const row = rows[n - 1];'
            '  const walker = document.createTreeWalker(arguments[1] ? row.querySelector(arguments[1]) : row,'
            '                                           NodeFilter.SHOW_TEXT);'
            '  for (let node = walker.nextNode(); node; node = walker.nextNode()) {'
            '    if (offset <= node.data.length) return [node, offset];'
            '    offset -= node.data.length;'
            '  }'
            '};'
            'const range = document.createRange();'
            'range.setStart(...at(arguments[2], 5)); range.setEnd(...at(arguments[3], 5));'
            'const selection = window.getSelection(); selection.removeAllRanges(); selection.addRange(range);'
            'return selection.toString();', rows, text, first, last)

    def test_a_selection_across_two_blocks_reads_as_one_inside_a_block(self):
        app = self.app
        context = app.workspace / '.lyrnox' / 'codex-context.md'
        for name, view, rows, text, row in VIEWS:
            with self.subTest(name):
                self.open_view(name, view, rows)
                if not name.endswith('.txt'):
                    # rows 100 and 101 lie in different blocks, 50 and 51 in the same one
                    blocks = app.execute('const rows = document.querySelectorAll(arguments[0]);'
                                         'return [50, 51, 100, 101].map((n) => '
                                         '[...rows[0].closest(".text-block").parentElement.children]'
                                         '.indexOf(rows[n - 1].closest(".text-block")));', rows)
                    self.assertEqual(blocks, [0, 0, 0, 1])
                inside = self.select(rows, text, 50, 51)
                across = self.select(rows, text, 100, 101)
                # the text between two rows, whether they share a block or not
                separators = []
                for selected, n in ((inside, 50), (across, 100)):
                    # a paragraph's line feeds show as spaces
                    head, tail = row(n).replace('\n', ' ')[5:], row(n + 1)[:5]
                    self.assertTrue(selected.startswith(head) and selected.endswith(tail), selected)
                    separators.append(selected[len(head):-len(tail)])
                self.assertEqual(separators[1], separators[0])
                self.assertIn('\n', separators[0])
                expected = 'lines 100-101' if not name.endswith('.txt') else 'none'
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline and not (
                        context.exists() and across in context.read_text()
                        and f'Selection: {expected}' in context.read_text()):
                    time.sleep(0.2)
                self.assertIn(f'Selection: {expected}', context.read_text())
                self.assertIn(across, context.read_text())

    def test_find_steps_across_blocks_to_one_not_yet_laid_out(self):
        app = self.app
        box = app.find('.search-control input')
        centred = ('(() => { const r = window.getSelection().getRangeAt(0).getBoundingClientRect();'
                   'const s = document.querySelector(".preview-scroll").getBoundingClientRect();'
                   'return Math.abs((r.top + r.height / 2) - (s.top + s.height / 2)) < 30; })()')
        for name, view, rows, _text, _row in VIEWS:
            with self.subTest(name):
                self.open_view(name, view, rows)
                row_of_match = ('[...document.querySelectorAll(arguments[0])].findIndex((row) => '
                                'row.contains(window.getSelection().anchorNode)) + 1')
                for n in (100, 101, 2500):
                    query = f'{n:04d} of the' if name != 'long.txt' else f'on {n:04d}'
                    app.execute('arguments[0].value = "";', box)
                    box.send_keys(query)
                    box.send_keys('\ue007')  # Enter
                    app.wait_for(f'window.getSelection().toString() === "{query}"', 5)
                    self.assertEqual(app.execute(f'return {row_of_match};', rows), n)
                    app.wait_for(centred, 5, f'the match of {query} to be centred')
                app.execute('arguments[0].value = "";arguments[0].dispatchEvent(new Event("input"));', box)


if __name__ == '__main__':
    unittest.main()
