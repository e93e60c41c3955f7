#!/usr/bin/env python3
"""Timings of the reading pane in the real window (Xvfb + WebKitWebDriver, the harness of
tests/e2e), each beside a floor measured in the same page in the same run:

  markdown-first  opening a 1 MiB Markdown file with 50 code blocks, until its first screen
                  of content is on screen; floor: the same file converted by cmark-gfm
                  (-e table), shown as a static overlay                          goal <= 0.25x
  markdown-whole  the same opening until the whole document is rendered with all 50 code
                  blocks highlighted; same floor                                 goal <= 1.5x
  part-next       stepping to the next part of a large log file; floor: that part's text as
                  one bare <pre> overlay                                          goal <= 0.2x
  image-next      stepping to the next of 50 cached images; floor: a bare <img> overlay
                  whose source moves to the next of 50 object URLs of the same files
                                                                                  goal <= 1.2x

Every timing runs from the click (or the floor's insertion) to the first animation frame after
the content is on screen, and is taken --runs times, ours and the floor in turn. The script
prints the medians, the worst runs and the ratio of the medians, and exits with status 1 when a
ratio misses its goal. The machine's load moves the times; the ratios are what count.

    tools/deps.sh bench          # cmark-gfm
    cmake --build build --target lyrnox-e2e
    python3 bench/preview/bench_preview.py [--binary build/lyrnox-e2e] [--runs 7]
"""

import argparse
import base64
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))

from lyrnox_e2e import LyrnoxApp  # noqa: E402
from preview_fixture import png  # noqa: E402

GOALS = {'markdown-first': 0.25, 'markdown-whole': 1.5, 'part-next': 0.2, 'image-next': 1.2}
FLOORS = {'markdown-first': 'cmark-gfm static overlay', 'markdown-whole': 'cmark-gfm static overlay',
          'part-next': 'bare <pre> overlay', 'image-next': 'bare <img> swap'}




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

# Clicks a row or button, then watches the conditions on every animation frame; for each, the
# time from just before the click to the frame after the one in which it first held, in ms.
TIMED_CLICK = r'''
const [target, done] = [arguments[0], arguments[arguments.length - 1]];
const conditions = [CONDITIONS];
const times = conditions.map(() => null);
const start = performance.now();
target.click();
const poll = () => {
  conditions.forEach((condition, i) => {
    if (times[i] !== null) return;
    let ok = false;
    try { ok = condition(); } catch (e) { ok = false; }
    if (ok) times[i] = -1;
  });
  requestAnimationFrame(() => {
    const now = performance.now() - start;
    times.forEach((t, i) => { if (t === -1) times[i] = now; });
    if (times.every((t) => t !== null)) done(times);
    else if (now > 30000) done(null);
    else poll();
  });
};
poll();
'''

# The floors' stage: a fixed overlay over the preview's scroll area, on top of everything.
STAGE = r'''
let stage = document.getElementById('bench-floor');
if (!stage) {
  stage = document.createElement('div');
  stage.id = 'bench-floor';
  const area = document.querySelector('.preview-scroll').getBoundingClientRect();
  Object.assign(stage.style, { position: 'fixed', left: `${area.left}px`, top: `${area.top}px`,
    width: `${area.width}px`, height: `${area.height}px`, overflow: 'auto', zIndex: '10000',
    background: 'var(--bg, #fff)' });
  document.body.appendChild(stage);
}
'''

# Puts the floor's content into the stage (built by BUILD from arguments[0]) and answers the
# time to the second animation frame after it: the frame that laid it out and painted it.
TIMED_FLOOR = STAGE + r'''
const done = arguments[arguments.length - 1];
const start = performance.now();
BUILD
requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
'''

SETTLE = r'''
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => done(0)));
'''

CLEAR_FLOOR = r'''
const done = arguments[arguments.length - 1];
document.getElementById('bench-floor')?.remove();
requestAnimationFrame(() => requestAnimationFrame(() => done(0)));
'''


def timed_click(app, element_js, conditions, *args):
    element = app.execute(f'return {element_js};', *args)
    # the page's policy allows no eval: the conditions go into the script's own text
    script = TIMED_CLICK.replace('CONDITIONS', ', '.join(f'() => ({c})' for c in conditions))
    times = app.execute_async(script, element, timeout=40)
    if times is None:
        raise RuntimeError(f'timed out waiting for {conditions}')
    return times


def timed_floor(app, build, argument):
    value = app.execute_async(TIMED_FLOOR.replace('BUILD', build), argument, timeout=40)
    app.execute_async(CLEAR_FLOOR, timeout=10)
    return value


def row_click(app, name):
    app.execute(f'{ROW}.click();', name)


def cmark(markdown):
    program = shutil.which('cmark-gfm')
    if not program:
        sys.exit('cmark-gfm is missing: tools/deps.sh bench')
    return subprocess.run([program, '-e', 'table'], input=markdown.encode(), capture_output=True,
                          check=True).stdout.decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--binary', help='the test build of the window (lyrnox-e2e)')
    parser.add_argument('--runs', type=int, default=7)
    options = parser.parse_args()

    markdown = big_markdown()
    floor_html = cmark(markdown)
    files = {'doc.md': markdown, 'other.md': '# Other\n', 'big.log': big_log()}
    images = [png(400 + i, 300, (i * 5 % 256, 90, 200 - i * 3)) for i in range(50)]
    for i, data in enumerate(images):
        files[f'pics/img{i:02d}.png'] = data
    ours = {name: [] for name in GOALS}
    floors = {name: [] for name in GOALS}

    with LyrnoxApp(workspace=files, binary=options.binary, name='bench-preview') as app:
        app.wait_for('document.querySelectorAll(".tree-row").length >= 4', 20)

        # Markdown: other.md in between, so each run renders doc.md from scratch
        first_screen = ('[...document.querySelectorAll(".preview-scroll .markdown-body h1")].some('
                        '(h) => h.textContent === "Benchmark document") && '
                        'document.querySelector(".preview-scroll .markdown-body").getBoundingClientRect()'
                        '.height >= document.querySelector(".preview-scroll").clientHeight')
        whole = 'document.querySelectorAll(".preview-scroll .markdown-body pre code.hljs").length === 50'
        build_markdown = ('const doc = document.createElement("div");'
                          'doc.className = "markdown-body theme-light width-standard";'
                          'doc.innerHTML = arguments[0]; stage.appendChild(doc);')
        for _ in range(options.runs):
            row_click(app, 'other.md')
            app.wait_for('document.querySelector(".markdown-body h1")?.textContent === "Other"')
            # painted, as the floor's stage is cleared and painted before the floor is timed
            app.execute_async(SETTLE, timeout=10)
            first, all_done = timed_click(app, ROW, [first_screen, whole], 'doc.md')
            ours['markdown-first'].append(first)
            ours['markdown-whole'].append(all_done)
            floor = timed_floor(app, build_markdown, floor_html)
            floors['markdown-first'].append(floor)
            floors['markdown-whole'].append(floor)

        # Parts of the large log: Next from the first part, back to First between runs
        row_click(app, 'big.log')
        part = 'document.querySelector(".text-segment-nav span")?.textContent'
        app.wait_for(f'{part}?.startsWith("1 / ")', 20)
        buttons = '[...document.querySelectorAll(".text-segment-nav button")]'
        first_line = ('document.createTreeWalker(document.querySelector(".preview-scroll .markdown-body"), '
                      'NodeFilter.SHOW_TEXT).nextNode()?.data.slice(0, 8)')
        build_pre = 'const pre = document.createElement("pre"); pre.textContent = arguments[0]; stage.appendChild(pre);'
        for _ in range(options.runs):
            start_line = app.execute(f'return {first_line};')
            (time,) = timed_click(app, f'{buttons}.find((b) => b.textContent.trim() === "Next")',
                                  [f'{first_line} !== "{start_line}"'])
            ours['part-next'].append(time)
            text = app.execute('return document.querySelector(".preview-scroll .markdown-body").textContent;')
            floors['part-next'].append(timed_floor(app, build_pre, text))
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
        # the floor's own 50 object URLs of the same files, each shown once before timing
        app.execute('window.benchFloorUrls = arguments[0].map((b64) => URL.createObjectURL(new Blob('
                    '[Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: "image/png" })));',
                    [base64.b64encode(data).decode() for data in images])
        build_img = ('let img = stage.querySelector("img");'
                     'if (!img) { img = document.createElement("img"); stage.appendChild(img); }'
                     'img.src = window.benchFloorUrls[arguments[0]];')
        show_floor_image = STAGE + 'const start = performance.now();' + build_img + r'''
const done = arguments[arguments.length - 1];
const poll = () => {
  if (img.complete && img.naturalWidth === 400 + arguments[0])
    requestAnimationFrame(() => done(performance.now() - start));
  else requestAnimationFrame(poll);
};
poll();
'''
        for i in range(50):
            app.execute_async(show_floor_image, i, timeout=20)
        for i in range(options.runs):
            expected = f'{(i + 1) % 50 + 1} / 50'
            (time,) = timed_click(
                app, '[...document.querySelectorAll(".image-nav button")][1]',
                [f'document.querySelector(".image-nav span").textContent === "{expected}" && '
                 '(() => { const img = document.querySelector(".image-preview img");'
                 f' return img && img.complete && img.naturalWidth === {400 + (i + 1) % 50}; }})()'])
            ours['image-next'].append(time)
            floors['image-next'].append(app.execute_async(show_floor_image, (i + 1) % 50, timeout=20))
        app.execute_async(CLEAR_FLOOR, timeout=10)

    missed = False
    print(f'{"measure":<16}{"ours ms":>9}{"worst":>9}{"floor ms":>10}{"worst":>9}{"ratio":>7}{"goal":>7}  floor')
    for name, values in ours.items():
        median, floor = statistics.median(values), statistics.median(floors[name])
        ratio = median / floor
        missed |= ratio > GOALS[name]
        print(f'{name:<16}{median:>9.1f}{max(values):>9.1f}{floor:>10.1f}{max(floors[name]):>9.1f}'
              f'{ratio:>7.2f}{GOALS[name]:>7.2f}  {FLOORS[name]}')
    return 1 if missed else 0


if __name__ == '__main__':
    sys.exit(main())
