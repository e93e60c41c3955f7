#pragma once

// One worksheet's substream turned into a section: its cells as one table (merged ranges
// spanning, cut at the row limit and a workbook-wide cell budget).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "office/cell_format.hpp"
#include "office/cfb/bytes.hpp"
#include "office/model.hpp"
#include "office/xls/globals.hpp"

namespace lyrnox::office::xls {

struct Cell {
    std::uint32_t row;
    std::uint32_t col;
    std::string text;
    std::size_t order = 0;  // the record's place in the sheet: later records win
};

struct Merge {
    std::uint32_t first_row, last_row, first_col, last_col;
};

class SheetReader {
  public:
    SheetReader(const Globals& g, Bytes stream) : g_(g), stream_(stream) {}

    std::expected<Section, std::string> read(const SheetInfo& info);

  private:
    static void add(std::vector<Cell>& cells, std::uint32_t row, std::uint32_t col,
                    std::string text);
    std::string number(double value, std::uint16_t xf);
    std::vector<Block> table(std::vector<Cell>& cells, const std::vector<Merge>& merges);

    const Globals& g_;
    Bytes stream_;
    std::size_t used_cells_ = 0;
    std::map<std::uint16_t, CellFormat> compiled_;  // format id -> its parsed code
    const CellFormat general_;
};

}  // namespace lyrnox::office::xls
