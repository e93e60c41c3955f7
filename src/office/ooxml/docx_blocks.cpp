/*
 * Turns the block-level children of a WordprocessingML container into model blocks, grouping
 * consecutive list paragraphs into nested lists. read_blocks owns one ListBuilder per container.
 * read_blocks_into walks the children and sends paragraphs to paragraph. It also descends through
 * content controls, insertions, moves and the chosen branch of AlternateContent with that same
 * builder, so a list continues across those wrappers. paragraph splits a paragraph at images and
 * text boxes. It then gives the resulting blocks to the builder for a list paragraph, or closes
 * the open list and appends them directly otherwise.
 */
#include "office/ooxml/docx_reader.hpp"

namespace lyrnox::office::docx {

pugi::xml_node transparent_content(pugi::xml_node node) {
    const std::string_view name = local_name(node);
    if (name == "sdt")
        return child(node, "sdtContent");
    if (name == "customXml" || name == "smartTag")
        return node;
    // An empty node converts to false, so read_blocks_into can test the result directly as its
    // branch condition.
    return {};
}

void ListBuilder::add(const AbstractList& list, int level, std::vector<Block> blocks) {
    // A paragraph from a different list closes the open list only at level 0; a deeper item from
    // another list nests into the list already open.
    if (top_ && (level == 0 || levels_.empty()) && list.id != list_id_)
        finish();
    if (!top_) {
        top_.emplace(Block::of_kind(Block::Kind::List));
        // level indexes the nine-entry ordered table; paragraph_info takes it from
        // read_numbering_ref, which clamps it to 0..8.
        top_->ordered = list.ordered[level];
        list_id_ = list.id;
        // stack_ and levels_ run in parallel: stack_[i] is the list that items of level levels_[i]
        // go into, with the top-level list first.
        stack_.assign(1, &*top_);
        levels_.assign(1, level);
    }
    // Pops back to the innermost list whose level is not above the new item's. The top-level list
    // is never popped, so an item shallower than the first one joins it. Example: levels [0,1,2]
    // and a level-1 item leave [0,1].
    while (stack_.size() > 1 && levels_.back() > level) {
        stack_.pop_back();
        levels_.pop_back();
    }
    // A deeper item nests under the last item of the current list, adding one list whatever the
    // gap: levels [0] and a level-3 item give [0,3]. If the current list has no item yet, the
    // deeper item stays in it.
    if (levels_.back() < level && !stack_.back()->items.empty()) {
        ListItem& parent = stack_.back()->items.back();
        Block nested = Block::of_kind(Block::Kind::List);
        nested.ordered = list.ordered[level];
        parent.nested.push_back(std::move(nested));
        stack_.push_back(&parent.nested.back());
        levels_.push_back(level);
    }
    ListItem item;
    item.blocks = std::move(blocks);
    stack_.back()->items.push_back(std::move(item));
}

// Moves the open list, if any, into out_ and clears the stack so the next add starts a new list;
// the destructor calls it too.
void ListBuilder::finish() {
    if (top_)
        out_.push_back(std::move(*top_));
    top_.reset();
    stack_.clear();
    levels_.clear();
}

void DocxReader::read_blocks(pugi::xml_node container, std::vector<Block>& out, int depth) {
    // The builder appends to the same vector as the paragraphs, so a closed list lands between its
    // neighbouring blocks in document order.
    ListBuilder lists(out);
    read_blocks_into(container, out, lists, depth);
    lists.finish();
}

void DocxReader::read_blocks_into(pugi::xml_node container, std::vector<Block>& out,
                                  ListBuilder& lists, int depth) {
    for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        std::string_view name = local_name(n);
        if (name == "p") {
            paragraph(n, out, lists, depth);
        } else if (name == "tbl") {
            // A table closes any open list so no list spans it; at kMaxNesting and beyond the
            // table produces no block at all.
            lists.finish();
            if (depth < kMaxNesting)
                out.push_back(table(n, depth + 1));
        } else if (pugi::xml_node content = transparent_content(n)) {
            read_blocks_into(content, out, lists, depth);
        } else if (name == "ins" || name == "moveTo") {
            read_blocks_into(n, out, lists, depth);
        } else if (name == "AlternateContent") {
            // Only the Choice branch is read; without a Choice the empty node has no children and
            // nothing is added.
            read_blocks_into(child(n, "Choice"), out, lists, depth);
        }
    }
}

void DocxReader::paragraph(pugi::xml_node p, std::vector<Block>& out, ListBuilder& lists,
                           int depth) {
    ParagraphInfo info = paragraph_info(p);
    Paragraph state;
    state.base = info.run;
    runs_of(p, state, 0);
    std::vector<Block> blocks;
    // Remembers a paragraph that holds only a page or column break, so the final flush can drop it
    // instead of emitting an empty paragraph.
    bool any_break_only = state.page_break && state.runs.empty() && state.embedded.empty();
    // flush(true) emits a block even with no runs, which is how an otherwise empty paragraph
    // survives as one.
    auto flush = [&](bool always) {
        if (state.runs.empty() && !always)
            return;
        if (info.heading)
            blocks.push_back(Block::heading(*info.heading, std::move(state.runs)));
        else
            blocks.push_back(Block::paragraph(std::move(state.runs)));
        state.runs.clear();
    };
    // Images and text boxes split the paragraph where they stand.
    std::vector<Inline> all = std::move(state.runs);
    state.runs.clear();
    std::size_t next = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind != Inline::Kind::Other) {
            state.runs.push_back(std::move(all[i]));
            continue;
        }
        // A marker with no matching Embedded entry is skipped.
        if (next >= state.embedded.size())
            continue;
        Paragraph::Embedded& embedded = state.embedded[next++];
        flush(false);
        if (embedded.text_boxes.empty()) {
            blocks.push_back(Block::image(std::move(embedded.alt)));
        } else if (depth < kMaxNesting) {
            for (pugi::xml_node box : embedded.text_boxes)
                read_blocks(box, blocks, depth + 1);
        }
    }
    // The last flush is forced only when nothing was emitted and the paragraph is not a lone
    // break. Example: an empty paragraph yields one empty paragraph block. An image followed by no
    // text yields just the image block.
    flush(blocks.empty() && !any_break_only);
    if (blocks.empty())
        return;
    // A heading never joins a list, even when numbered; for a list paragraph every block it
    // produced, images and text box content included, becomes a single list item.
    if (info.list && !info.heading) {
        lists.add(*info.list, info.list_level, std::move(blocks));
        return;
    }
    lists.finish();
    for (Block& b : blocks)
        out.push_back(std::move(b));
}

}  // namespace lyrnox::office::docx
