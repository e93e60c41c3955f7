#!/usr/bin/env python3
"""Timings of the reading pane in the real window (Xvfb + WebKitWebDriver, the harness of
tests/e2e), each measured in the page from the click to the new view on screen:

  markdown-open   opening a 1 MiB Markdown file with 50 code blocks     budget 400 ms
  part-next       stepping to the next part of a large log file          budget 150 ms
  image-next      stepping to the next of 50 cached images               budget  50 ms

"On screen" is the first animation frame after the view shows the new content. Each timing is
taken several times; the script prints the median, the worst run and the median's ratio to its
budget, and exits with status 1 when a median is over budget.

    cmake --build build --target lyrnox-e2e
    python3 bench/preview/bench_preview.py [--binary build/lyrnox-e2e] [--runs 7]
"""

import argparse
import statistics
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))

from lyrnox_e2e import LyrnoxApp  # noqa: E402

BUDGETS = {'markdown-open': 400.0, 'part-next': 150.0, 'image-next': 50.0}


def png(width, height, rgb):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    row = b'\0' + bytes(rgb) * width
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(row * height)) + chunk(b'IEND', b''))


def big_markdown():
    """About 1 MiB: prose, lists and tables with 50 fenced code blocks spread through it."""
    languages = ['cpp', 'python', 'ts', 'rust', 'go']
    parts = ['# Benchmark document\n']
    section = 0
    while sum(len(p) for p in parts) < 1024 * 1024 - 30000:
        section += 1
        parts.append(f'\n## Section {section}\n\n' + ' '.join(
            f'Sentence {i} of section {section} with *emphasis*, `code` and a [link](#s{i}).'
            for i in range(40)) + '\n\n- one\n- two\n- three\n\n| a | b |\n|---|---|\n| 1 | 2 |\n')
        if section <= 50:
            lang = languages[section % len(languages)]
            parts.append(f'\n```{lang}\n' + '\n'.join(
                f'fn_{section}_{i}(value, "text", {i}); // call {i}' for i in range(40)) + '\n```\n')
    return ''.join(parts)


def big_log():
    return ('\n'.join(f'{i:08d} INFO service handled request {i} in {i % 89} ms'
                      for i in range(1, 250001)) + '\n').encode()


ROW = ('[...document.querySelectorAll(".tree-row")].find((r) => '
       'r.querySelector(".tree-name").textContent === arguments[0])')

# Clicks a row or button, then waits for the condition on an animation frame; the time from
# just before the click to that frame, in ms.
TIMED_CLICK = r'''
const [target, done] = [arguments[0], arguments[arguments.length - 1]];
const condition = () => (CONDITION);
const start = performance.now();
target.click();
const poll = () => {
  let ok = false;
  try { ok = condition(); } catch (e) { ok = false; }
  if (ok) requestAnimationFrame(() => done(performance.now() - start));
  else if (performance.now() - start > 20000) done(-1);
  else requestAnimationFrame(poll);
};
poll();
'''


def timed(app, element_js, condition, *args):
    element = app.execute(f'return {element_js};', *args)
    # the page's policy allows no eval: the condition goes into the script's own text
    value = app.execute_async(TIMED_CLICK.replace('CONDITION', condition), element, timeout=30)
    if value < 0:
        raise RuntimeError(f'timed out waiting for {condition}')
    return value


def row_click(app, name):
    app.execute(f'{ROW}.click();', name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--binary', help='the test build of the window (lyrnox-e2e)')
    parser.add_argument('--runs', type=int, default=7)
    options = parser.parse_args()

    files = {'doc.md': big_markdown(), 'other.md': '# Other\n', 'big.log': big_log()}
    for i in range(50):
        files[f'pics/img{i:02d}.png'] = png(400 + i, 300, (i * 5 % 256, 90, 200 - i * 3))
    results = {name: [] for name in BUDGETS}

    with LyrnoxApp(workspace=files, binary=options.binary, name='bench-preview') as app:
        app.wait_for('document.querySelectorAll(".tree-row").length >= 4', 20)

        # Markdown: other.md in between, so each run renders doc.md from scratch
        for _ in range(options.runs):
            row_click(app, 'other.md')
            app.wait_for('document.querySelector(".markdown-body h1")?.textContent === "Other"')
            results['markdown-open'].append(timed(
                app, ROW, 'document.querySelectorAll(".markdown-body pre code.hljs").length === 50',
                'doc.md'))

        # Parts of the large log: Next from the first part, back to First between runs
        row_click(app, 'big.log')
        part = 'document.querySelector(".text-segment-nav span")?.textContent'
        app.wait_for(f'{part}?.startsWith("1 / ")', 20)
        buttons = '[...document.querySelectorAll(".text-segment-nav button")]'
        first_line = ('document.querySelector(".plain-text-body")?.textContent'
                      '.slice(0, 8)')
        for _ in range(options.runs):
            start_line = app.execute(f'return {first_line};')
            results['part-next'].append(timed(
                app, f'{buttons}.find((b) => b.textContent.trim() === "Next")',
                f'{first_line} !== "{start_line}"'))
            app.execute(f'{buttons}.find((b) => b.textContent.trim() === "First").click();')
            app.wait_for(f'{first_line} === "00000001"', 20)

        # Images: open the folder's first image, let the preload read all 50, then step
        row_click(app, 'pics')
        app.wait_for('[...document.querySelectorAll(".tree-name")].some((n) => n.textContent === "img00.png")', 10)
        row_click(app, 'img00.png')
        app.wait_for('document.querySelector(".image-nav span")?.textContent === "1 / 50"', 20)
        # one full round reads every image into the cache
        for i in range(50):
            app.execute('[...document.querySelectorAll(".image-nav button")][1].click();')
            app.wait_for(f'document.querySelector(".image-nav span").textContent === "{(i + 1) % 50 + 1} / 50"'
                         ' && document.querySelector(".image-preview img")?.complete', 20)
        for i in range(options.runs):
            expected = f'{(i + 1) % 50 + 1} / 50'
            results['image-next'].append(timed(
                app, '[...document.querySelectorAll(".image-nav button")][1]',
                f'document.querySelector(".image-nav span").textContent === "{expected}" && '
                '(() => { const img = document.querySelector(".image-preview img");'
                f' return img && img.complete && img.naturalWidth === {400 + (i + 1) % 50}; }})()'))

    over = False
    print(f'{"measure":<15}{"median ms":>11}{"worst ms":>10}{"budget ms":>11}{"ratio":>8}')
    for name, values in results.items():
        median = statistics.median(values)
        ratio = median / BUDGETS[name]
        over |= ratio > 1
        print(f'{name:<15}{median:>11.1f}{max(values):>10.1f}{BUDGETS[name]:>11.0f}{ratio:>8.2f}')
    return 1 if over else 0


if __name__ == '__main__':
    sys.exit(main())
