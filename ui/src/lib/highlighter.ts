// The highlight.js grammars the interface can ask for: those of the code view's language map
// (TOML is an alias of "ini"), plain text, and the grammars that these embed (CSS, JavaScript
// and Handlebars inside markup, GraphQL inside script templates, Ruby inside YAML, Bash inside
// Dockerfiles). An info string naming any other language is shown as plain text.
import core from 'highlight.js/lib/core'
import bash from 'highlight.js/lib/languages/bash'
import cLanguage from 'highlight.js/lib/languages/c'
import cpp from 'highlight.js/lib/languages/cpp'
import csharp from 'highlight.js/lib/languages/csharp'
import css from 'highlight.js/lib/languages/css'
import dockerfile from 'highlight.js/lib/languages/dockerfile'
import dos from 'highlight.js/lib/languages/dos'
import go from 'highlight.js/lib/languages/go'
import gradle from 'highlight.js/lib/languages/gradle'
import graphql from 'highlight.js/lib/languages/graphql'
import handlebars from 'highlight.js/lib/languages/handlebars'
import ini from 'highlight.js/lib/languages/ini'
import java from 'highlight.js/lib/languages/java'
import javascript from 'highlight.js/lib/languages/javascript'
import json from 'highlight.js/lib/languages/json'
import kotlin from 'highlight.js/lib/languages/kotlin'
import less from 'highlight.js/lib/languages/less'
import makefile from 'highlight.js/lib/languages/makefile'
import php from 'highlight.js/lib/languages/php'
import plaintext from 'highlight.js/lib/languages/plaintext'
import powershell from 'highlight.js/lib/languages/powershell'
import python from 'highlight.js/lib/languages/python'
import ruby from 'highlight.js/lib/languages/ruby'
import rust from 'highlight.js/lib/languages/rust'
import scala from 'highlight.js/lib/languages/scala'
import scss from 'highlight.js/lib/languages/scss'
import sql from 'highlight.js/lib/languages/sql'
import swift from 'highlight.js/lib/languages/swift'
import typescript from 'highlight.js/lib/languages/typescript'
import xml from 'highlight.js/lib/languages/xml'
import yaml from 'highlight.js/lib/languages/yaml'

// An instance of our own, so that nothing else loaded into the page adds languages to it.
const hljs = core.newInstance()

const grammars = {
  bash,
  c: cLanguage,
  cpp,
  csharp,
  css,
  dockerfile,
  dos,
  go,
  gradle,
  graphql,
  handlebars,
  ini,
  java,
  javascript,
  json,
  kotlin,
  less,
  makefile,
  php,
  plaintext,
  powershell,
  python,
  ruby,
  rust,
  scala,
  scss,
  sql,
  swift,
  typescript,
  xml,
  yaml,
}

for (const [name, grammar] of Object.entries(grammars)) hljs.registerLanguage(name, grammar)

export default hljs
