import { describe, expect, it } from 'vitest'
import everyLanguage from 'highlight.js'
import { codeExtensions, codeLanguageOf } from '../../components/preview/documentKinds'
import { highlightCode, normaliseLanguage } from '../markdownRenderer'

// A little of each language the code view names, with the grammars they embed: script and
// style inside markup, a GraphQL template in script, shell commands in a Dockerfile.
const samples: Record<string, string> = {
  xml: '<!doctype html>\n<style>a { color: red }</style>\n<script>let a = `x${1}`</script>\n<p class="a">t &amp; u</p>\n<script type="text/x-handlebars">{{#if a}}b{{/if}}</script>\n',
  javascript: 'const q = gql`query { a }`\nconst el = <div>{a}</div>\nclass A extends B { m() { return /re/g } }\n',
  typescript: 'interface A<T> { a: T }\nconst q = graphql`{ b }`\nexport default function f(x: number): string { return `${x}` }\n',
  yaml: 'a: 1\nb: [x, "y"]\nc: <%= ruby_code %>\n# note\n',
  dockerfile: 'FROM debian:12\nRUN apt-get update && echo "$HOME" | grep -q x\nCMD ["sh"]\n',
  toml: '[table]\nkey = "value"\nn = 1.5\n',
  cpp: '#include <vector>\ntemplate <class T> auto f(T t) -> int { return 0; } // c\n',
  c: 'int main(void) { printf("%d\\n", 1); }\n',
  python: 'def f(x: int) -> str:\n    """doc"""\n    return f"{x}"\n',
  rust: 'fn main() { let v: Vec<u8> = vec![1]; println!("{}", v.len()); }\n',
  php: '<?php echo "a" . $b; ?>\n<p>html</p>\n',
  sql: 'SELECT a, COUNT(*) FROM t WHERE b = \'x\' GROUP BY a;\n',
  bash: 'for f in *.txt; do echo "$f"; done # loop\n',
  powershell: 'Get-ChildItem | Where-Object { $_.Length -gt 1kb }\n',
  dos: '@echo off\nset A=1\nif "%A%"=="1" goto end\n',
  makefile: 'all: main.o\n\t$(CC) -o app $^\n',
  gradle: 'dependencies { implementation "a:b:1.0" }\n',
  scss: '$c: red;\n.a { &:hover { color: $c; } }\n',
  less: '@c: red;\n.a { .b; color: @c; }\n',
}

describe('highlight.js grammars', () => {
  it('knows every language the code view can name', () => {
    for (const extension of codeExtensions) {
      const language = codeLanguageOf(extension)
      const expected = extension === 'bash' || extension === 'bat' ? 'plaintext' : language
      expect(normaliseLanguage(language), extension).toBe(expected)
    }
  })

  it('keeps info-string aliases of those languages and drops other languages', () => {
    expect(['JS', 'ts', 'py', 'sh', 'html', 'yml', 'rs', 'c++'].map(normaliseLanguage)).toEqual([
      'JS',
      'ts',
      'py',
      'sh',
      'html',
      'yml',
      'rs',
      'c++',
    ])
    expect(normaliseLanguage('haskell')).toBe('plaintext')
  })

  it.each(Object.entries(samples))('highlights %s exactly as the whole library does', (language, code) => {
    expect(highlightCode(code, language)).toBe(
      everyLanguage.highlight(code, { language, ignoreIllegals: true }).value,
    )
  })
})
