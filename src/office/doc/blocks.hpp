#pragma once

// The blocks of the document from its paragraphs: headings by style, lists by their list
// tables, tables from the cell and row marks with their column grid and merges.

#include <vector>

#include "office/doc/styles.hpp"
#include "office/doc/text_walk.hpp"
#include "office/model.hpp"

namespace lyrnox::office::doc {

// The section's blocks; the paragraphs' runs are moved into them.
std::vector<Block> build_blocks(std::vector<Para>& paras, const std::vector<Style>& styles,
                                const ListTables& lists);

}  // namespace lyrnox::office::doc
