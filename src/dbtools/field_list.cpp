/*
 * Keeps the columns in a user-chosen order, each with a tick, and returns the ticked names in that
 * order.
 */
#include "dbtools/field_list.h"

#include <utility>

namespace tevra {

void FieldList::load(const std::vector<std::string>& columns) {
    items_.clear();
    for (const std::string& column : columns) items_.push_back({column, true});
}

// Returns the item's new position, so a caller can keep it selected.
std::size_t FieldList::moveUp(std::size_t position) {
    if (position == 0 || position >= items_.size()) return position;
    std::swap(items_[position], items_[position - 1]);
    return position - 1;
}

std::size_t FieldList::moveDown(std::size_t position) {
    // Adding to position avoids size() - 1, which would wrap around on an empty list.
    if (position + 1 >= items_.size()) return position;
    std::swap(items_[position], items_[position + 1]);
    return position + 1;
}

std::vector<std::string> FieldList::tickedNames() const {
    std::vector<std::string> names;
    for (const FieldItem& item : items_) {
        if (item.ticked) names.push_back(item.name);
    }
    return names;
}

}  // namespace tevra
