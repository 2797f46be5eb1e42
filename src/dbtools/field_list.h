#pragma once
// The field list of the import and export windows: one item per column of the chosen
// table, ticked or not, in the order of the file's fields.

#include <cstddef>
#include <string>
#include <vector>

namespace tevra {

struct FieldItem {
    std::string name;
    bool ticked = true;

    bool operator==(const FieldItem&) const = default;
};

class FieldList {
public:
    // Every column, ticked, in the server's order.
    void load(const std::vector<std::string>& columns);
    void clear() { items_.clear(); }

    const std::vector<FieldItem>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    void setTicked(std::size_t position, bool ticked) { items_.at(position).ticked = ticked; }

    // Exchanges the item at `position` (0 for the first) with its upper or lower
    // neighbour, ticked flag and all. Returns where the moved item is now, so the
    // selection can follow it; the first item does not move up, nor the last down.
    std::size_t moveUp(std::size_t position);
    std::size_t moveDown(std::size_t position);

    // The names of the ticked items in display order.
    std::vector<std::string> tickedNames() const;

private:
    std::vector<FieldItem> items_;
};

}  // namespace tevra
