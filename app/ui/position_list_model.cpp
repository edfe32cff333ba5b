#include "ui/position_list_model.h"

#include <limits>
#include <stdexcept>

namespace quillfern {

PositionListModel::Item::Item(std::size_t position)
    : Glib::ObjectBase(typeid(Item)), _position(position) {}

PositionListModel::PositionListModel(guint size)
    : Glib::ObjectBase(typeid(PositionListModel)), _size(size) {}

Glib::RefPtr<PositionListModel> PositionListModel::create(std::size_t size) {
    if (size > std::numeric_limits<guint>::max()) {
        throw std::length_error("a list model holds at most 2^32 - 1 rows");
    }
    return Glib::make_refptr_for_instance(new PositionListModel(static_cast<guint>(size)));
}

GType PositionListModel::get_item_type_vfunc() {
    // Every item is a GObject; the derived type is only registered with the first item.
    return G_TYPE_OBJECT;
}

guint PositionListModel::get_n_items_vfunc() {
    return _size;
}

gpointer PositionListModel::get_item_vfunc(guint position) {
    if (position >= _size) {
        return nullptr;
    }
    // The caller takes the reference; the C++ item lives as long as its GObject.
    auto* item = new Item(position);
    return item->gobj();
}

}  // namespace quillfern
