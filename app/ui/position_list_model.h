#pragma once

#include <giomm/listmodel.h>
#include <glibmm/object.h>

#include <cstddef>

namespace quillfern {

// A fixed-length list model whose item i only says "row i", for a view over a list the caller
// keeps. Items are made when the view asks for them, so the model costs the same for ten rows as
// for a hundred thousand, and nothing of the caller's list is copied into it.
// The interface comes before Glib::Object: gtkmm adds it to the new type while the object is made.
class PositionListModel : public Gio::ListModel, public Glib::Object {
  public:
    // One row of the model, made on demand and released with the row widget that shows it.
    class Item : public Glib::Object {
      public:
        std::size_t position() const { return _position; }

      private:
        friend class PositionListModel;
        explicit Item(std::size_t position);

        std::size_t _position;
    };

    static Glib::RefPtr<PositionListModel> create(std::size_t size);

  protected:
    explicit PositionListModel(guint size);

    GType get_item_type_vfunc() override;
    guint get_n_items_vfunc() override;
    gpointer get_item_vfunc(guint position) override;

  private:
    guint _size;
};

}  // namespace quillfern
