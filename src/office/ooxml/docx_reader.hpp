#pragma once

// The DOCX reader's state and stages: styles and numbering (docx_styles.cpp), blocks and lists
// (docx_blocks.cpp), runs, fields and drawings (docx_runs.cpp), tables (docx_tables.cpp).

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "office/model.hpp"
#include "office/ooxml/package.hpp"

namespace lyrnox::office::docx {

using ooxml::attr;
using ooxml::child;
using ooxml::local_name;
using ooxml::on_off;

// A run property as styles and runs set it: unset, on or off.
using Toggle = std::optional<bool>;

struct RunProps {
    Toggle bold, italic, strike;
    bool symbol_font = false;
    void apply(const RunProps& over) {
        if (over.bold)
            bold = over.bold;
        if (over.italic)
            italic = over.italic;
        if (over.strike)
            strike = over.strike;
        if (over.symbol_font)
            symbol_font = true;
    }
};

struct NumberingRef {
    std::string num_id;
    int level = 0;
    bool has_id = false;
    bool has_level = false;
};

struct Style {
    std::string name;
    std::string based_on;
    std::optional<int> outline;  // 0-based outline level
    RunProps run;
    NumberingRef numbering;
    // Resolved through basedOn:
    bool resolved = false;
    bool resolving = false;
    std::optional<int> heading;  // 1..6
    RunProps run_resolved;
    NumberingRef numbering_resolved;
};

// The run properties that an rPr element sets.
RunProps read_run_props(pugi::xml_node rpr);

// What a wrapper element holds when it is transparent wherever it stands: a content
// control's sdtContent, a customXml or smartTag element itself. An empty node for any other
// element.
pugi::xml_node transparent_content(pugi::xml_node node);

struct AbstractList {
    std::string id;
    bool ordered[9] = {};
};

// Builds consecutive list paragraphs into nested lists.
class ListBuilder {
  public:
    explicit ListBuilder(std::vector<Block>& out) : out_(out) {}
    ~ListBuilder() { finish(); }
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;

    void add(const AbstractList& list, int level, std::vector<Block> blocks);
    void finish();

  private:
    std::vector<Block>& out_;
    std::optional<Block> top_;
    std::string list_id_;
    std::vector<Block*> stack_;
    std::vector<int> levels_;
};

class DocxReader {
  public:
    explicit DocxReader(const ooxml::Package& package) : package_(package) {}

    std::expected<Document, std::string> read();

  private:
    // Styles and numbering: an error text, empty when the part was read (or is absent).
    std::string read_styles();
    std::string resolve(std::unordered_map<std::string, Style>& styles, const std::string& id,
                        int depth);
    std::string read_numbering();

    struct ParagraphInfo {
        std::optional<int> heading;
        RunProps run;  // the paragraph style's run properties over the defaults
        const AbstractList* list = nullptr;
        int list_level = 0;
    };
    ParagraphInfo paragraph_info(pugi::xml_node p);

    // Blocks
    void read_blocks(pugi::xml_node container, std::vector<Block>& out, int depth);
    void read_blocks_into(pugi::xml_node container, std::vector<Block>& out, ListBuilder& lists,
                          int depth);
    void paragraph(pugi::xml_node p, std::vector<Block>& out, ListBuilder& lists, int depth);

    // Runs
    struct Field {
        std::string instruction;
        bool in_result = false;
        std::optional<std::string> link;
    };

    struct Paragraph {
        RunProps base;
        std::vector<Inline> runs;
        // What stands in the text as blocks of its own, in order, each marked in `runs` by an
        // inline of kind Other: an image (its alternative text) or text boxes (their content).
        struct Embedded {
            std::string alt;
            std::vector<pugi::xml_node> text_boxes;
        };
        std::vector<Embedded> embedded;
        std::optional<std::string> link;
        std::vector<Field> fields;
        bool page_break = false;
    };
    static std::optional<std::string> hyperlink_field_target(std::string_view instr);
    RunStyle style_for(const Paragraph& state, const RunProps& props) const;
    void runs_of(pugi::xml_node node, Paragraph& state, int depth);
    void run(pugi::xml_node r, Paragraph& state, int depth);
    void ruby(pugi::xml_node ruby, Paragraph& state, const RunProps& props, int depth);
    void text(Paragraph& state, std::string_view value, const RunProps& props);
    void drawing(pugi::xml_node d, Paragraph& state);
    // A VML picture: only its text boxes show.
    void picture(pugi::xml_node pict, Paragraph& state);

    // Tables
    Block table(pugi::xml_node tbl, int depth);
    template <class F>
    void for_each_row(pugi::xml_node container, F&& f);
    template <class F>
    void for_each_cell(pugi::xml_node container, F&& f);
    void read_cell(pugi::xml_node tc, std::vector<Block>& out, int depth);
    void cell_blocks_into(pugi::xml_node container, std::vector<Block>& out, ListBuilder& lists,
                          int depth);
    void flatten(pugi::xml_node tbl, std::vector<Block>& out, int depth);

    const ooxml::Package& package_;
    std::string main_part_;
    ooxml::Relationships rels_;
    RunProps default_run_;
    std::string default_paragraph_style_;
    std::unordered_map<std::string, Style> paragraph_styles_;
    std::unordered_map<std::string, Style> character_styles_;
    std::unordered_map<std::string, AbstractList> lists_;
};

}  // namespace lyrnox::office::docx
