// Conversion speed of the OOXML readers on generated documents of the sizes a reader meets.
//   office_bench                      Google Benchmark runs of the three documents
//   office_bench --write DIR          writes bench.docx, bench.xlsx, bench.pptx and the number
//                                     workbooks formatted.xlsx and general.xlsx into DIR
//   office_bench --convert FILE [N]   converts FILE N times; prints the best time in ms and the
//                                     process's peak resident memory in MB
// bench/office/run.sh compares the DOCX time with pandoc's on the same file.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/office/test_support.hpp"
#include "office/converter.hpp"
#include "office/html_writer.hpp"

namespace {

using namespace lyrnox::office;
using namespace lyrnox::office::testing;

// Builds one WordprocessingML run. props is raw XML placed inside rPr; the empty default leaves an
// empty rPr. text goes in unescaped, so callers pass no XML-special characters.
// xml:space="preserve" keeps trailing spaces such as the one in "bold words ".
std::string run(const std::string& text, const std::string& props = "") {
    return "<w:r><w:rPr>" + props + "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Writes 1,600 paragraphs plus a 5 by 4 table after every hundredth, so there are 16 tables.
std::vector<std::uint8_t> make_docx() {
    DocxParts parts;
    // Heading2 sets no bold of its own and names Heading1 as its base, so a two-deep style chain
    // is present.
    parts.styles =
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Heading1"/><w:pPr><w:outlineLvl w:val="1"/></w:pPr></w:style>)";
    // numId 1 points at abstractNum 0: level 0 is a bullet, level 1 is decimal.
    parts.numbering =
        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
        R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)";
    std::string& body = parts.body;
    const std::string sentence =
        "The quick brown fox jumps over the lazy dog while the reader keeps scrolling. ";
    for (int i = 0; i < 1600; ++i) {
        // Every fiftieth paragraph is a heading, Heading1 when i is a multiple of 100. So i=50
        // gives Heading2 "Section 1", and i=100 gives Heading1 "Section 2".
        if (i % 50 == 0) {
            body += "<w:p><w:pPr><w:pStyle w:val=\"Heading" + std::to_string(i % 100 ? 2 : 1) +
                    "\"/></w:pPr>" + run("Section " + std::to_string(i / 50)) + "</w:p>";
        } else if (i % 40 < 5) {
            body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(i % 2) +
                    "\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>" +
                    run("List item " + std::to_string(i)) + "</w:p>";
        } else {
            body += "<w:p>" + run(sentence) + run("bold words ", "<w:b/>") +
                    run("italic words ", "<w:i/>") + run(sentence + sentence) + "</w:p>";
        }
        // i % 100 == 99 places the table after paragraphs 99, 199 and so on.
        if (i % 100 == 99) {
            body += "<w:tbl>";
            for (int r = 0; r < 5; ++r) {
                body += "<w:tr>";
                for (int c = 0; c < 4; ++c)
                    body += "<w:tc><w:p>" +
                            run("cell " + std::to_string(r) + "," + std::to_string(c)) +
                            "</w:p></w:tc>";
                body += "</w:tr>";
            }
            body += "</w:tbl>";
        }
    }
    return make_zip(docx_entries(parts));
}

// Has 500 shared strings and 12,000 rows of five cells. Row 2, for example, has shared string 2,
// the number 6, the value 2.25, the formula B2*C2 with cached value "13.500000", and 40002 styled
// by xf 1. That xf is built-in number format 14, a date.
std::vector<std::uint8_t> make_xlsx() {
    XlsxParts parts;
    parts.styles = R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs>)";
    std::string strings;
    for (int i = 0; i < 500; ++i)
        strings += "<si><t>Customer " + std::to_string(i) + "</t></si>";
    parts.shared_strings = strings;
    std::string sheet = "<sheetData>";
    for (int r = 1; r <= 12000; ++r) {
        std::string n = std::to_string(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r % 500) +
                 "</v></c><c r=\"B" + n + "\"><v>" + std::to_string(r * 3) + "</v></c><c r=\"C" +
                 n + "\"><v>" + std::to_string(r) + ".25</v></c><c r=\"D" + n + "\"><f>B" + n +
                 "*C" + n + "</f><v>" + std::to_string(r * 3.0 * (r + 0.25)) + "</v></c><c r=\"E" +
                 n + "\" s=\"1\"><v>" + std::to_string(40000 + r) + "</v></c></row>";
    }
    sheet += "</sheetData>";
    parts.sheets.emplace_back("Data", sheet);
    return make_zip(xlsx_entries(parts));
}

// 12,000 rows of five number columns, shown with formats (percent, currency, thousands, a date
// and accounting) or, for the peer measured beside it, as General.
std::vector<std::uint8_t> make_number_xlsx(bool formatted) {
    // Cells use s = column + 1, so columns A to E take xf 1 to 5, which are numFmtIds 164, 165, 3,
    // 166 and 44. xf 0 stays General.
    XlsxParts parts;
    parts.styles =
        R"(<numFmts><numFmt numFmtId="164" formatCode="0.0%"/>)"
        R"(<numFmt numFmtId="165" formatCode="#,##0.00\ [$&#x20AC;-407];-#,##0.00\ [$&#x20AC;-407]"/>)"
        R"(<numFmt numFmtId="166" formatCode="yyyy-mm-dd"/></numFmts>)"
        R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="3"/>)"
        R"(<xf numFmtId="166"/><xf numFmtId="44"/></cellXfs>)";
    std::string sheet = "<sheetData>";
    for (int r = 1; r <= 12000; ++r) {
        const std::string n = std::to_string(r);
        // std::to_string of a double prints six decimals. For r=1 the row is "0.001003",
        // "-49982.650000", "1234", "40001.5" and "-198.250000".
        const std::string values[] = {std::to_string(r % 997 / 997.0),
                                      std::to_string(r * 17.35 - 50000), std::to_string(r * 1234),
                                      std::to_string(40000 + r % 3000) + ".5",
                                      std::to_string((r % 7 - 3) * 99.125)};
        sheet += "<row r=\"" + n + "\">";
        for (int c = 0; c < 5; ++c) {
            sheet += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + n + "\"";
            // The General workbook has the same values and omits s, so every cell uses xf 0.
            if (formatted)
                sheet += " s=\"" + std::to_string(c + 1) + "\"";
            sheet += "><v>" + values[c] + "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData>";
    parts.sheets.emplace_back("Numbers", sheet);
    return make_zip(xlsx_entries(parts));
}

// Builds 300 slides, each with a title placeholder and a body placeholder of six paragraphs. The
// paragraphs alternate levels 0 and 1 and mix a bold run with a plain one.
std::vector<std::uint8_t> make_pptx() {
    std::vector<std::string> slides;
    for (int s = 0; s < 300; ++s) {
        std::string slide =
            R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="t"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>Slide title )" +
            std::to_string(s) + "</a:t></a:r></a:p></p:txBody></p:sp>";
        slide +=
            R"(<p:sp><p:nvSpPr><p:cNvPr id="3" name="b"/><p:cNvSpPr/><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr><p:txBody><a:bodyPr/>)";
        for (int b = 0; b < 6; ++b)
            slide += "<a:p><a:pPr lvl=\"" + std::to_string(b % 2) +
                     "\"/><a:r><a:rPr b=\"1\"/><a:t>Point </a:t></a:r><a:r><a:t>number " +
                     std::to_string(b) + " of the slide</a:t></a:r></a:p>";
        slide += "</p:txBody></p:sp>";
        slides.push_back(slide);
    }
    return make_zip(pptx_entries(slides));
}

// Each iteration opens the bytes from memory and writes the HTML, so the time covers both reading
// and writing. The three xlsx benchmarks pass the same name and differ only in their bytes. A
// failed open skips the benchmark and ends its loop at once.
void convert(benchmark::State& state, const std::vector<std::uint8_t>& data, const char* name) {
    for (auto _ : state) {
        auto opened = open_bytes(name, data);
        if (!opened) {
            state.SkipWithError(opened.error().c_str());
            return;
        }
        std::string html = to_html(opened->document);
        benchmark::DoNotOptimize(html.data());
    }
}

// The document is built once, on the first call, before the timed loop, so building it is never
// measured.
void BM_Docx1600Paragraphs(benchmark::State& state) {
    static const auto data = make_docx();
    convert(state, data, "bench.docx");
}
void BM_Xlsx12000Rows(benchmark::State& state) {
    static const auto data = make_xlsx();
    convert(state, data, "bench.xlsx");
}
void BM_Xlsx12000RowsFormatted(benchmark::State& state) {
    static const auto data = make_number_xlsx(true);
    convert(state, data, "bench.xlsx");
}
void BM_Xlsx12000RowsGeneral(benchmark::State& state) {
    static const auto data = make_number_xlsx(false);
    convert(state, data, "bench.xlsx");
}
void BM_Pptx300Slides(benchmark::State& state) {
    static const auto data = make_pptx();
    convert(state, data, "bench.pptx");
}
BENCHMARK(BM_Docx1600Paragraphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xlsx12000Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xlsx12000RowsFormatted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xlsx12000RowsGeneral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pptx300Slides)->Unit(benchmark::kMillisecond);

// Writes the bytes in binary mode, so the zip archive reaches the file unchanged.
void write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

}  // namespace

// argv[1] selects the mode: --write or --convert. Anything else, including an argument given
// without its DIR or FILE, falls through to Google Benchmark.
int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--write") {
        std::string dir = argv[2];
        write_file(dir + "/bench.docx", make_docx());
        write_file(dir + "/bench.xlsx", make_xlsx());
        write_file(dir + "/formatted.xlsx", make_number_xlsx(true));
        write_file(dir + "/general.xlsx", make_number_xlsx(false));
        write_file(dir + "/bench.pptx", make_pptx());
        return 0;
    }
    if (argc >= 3 && std::string(argv[1]) == "--convert") {
        // N defaults to 5. A non-numeric N makes std::stoi throw.
        int times = argc >= 4 ? std::stoi(argv[3]) : 5;
        // Starts far above any real time, so the first run always replaces it.
        double best = 1e300;
        std::size_t html_size = 0;
        for (int i = 0; i < times; ++i) {
            auto start = std::chrono::steady_clock::now();
            // Opens from the path, so here the time also includes reading the file.
            auto opened = open(argv[2]);
            if (!opened) {
                std::fprintf(stderr, "%s\n", opened.error().c_str());
                return 1;
            }
            std::string html = to_html(opened->document);
            std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
            html_size = html.size();
        }
        // ru_maxrss is the process's peak in kilobytes on Linux, divided here by 1024 to get MB.
        // It covers all N runs. A line reads like "12.345 ms 45.6 MB 123456 bytes", where the byte
        // count is the last run's HTML size.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%.3f ms %.1f MB %zu bytes\n", best,
                    static_cast<double>(usage.ru_maxrss) / 1024.0, html_size);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
