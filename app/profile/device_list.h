#pragma once

#include <gtkmm/box.h>
#include <gtkmm/listbox.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillfern {

// The content of the device sheet: one row per device of the account, in the service's order,
// titled with its platform and marked when it is the device the browser runs on.
class DeviceList : public Gtk::Box {
  public:
    DeviceList(const std::vector<nlohmann::ordered_json>& devices, const std::string& currentText);

    Gtk::ListBox& list() { return _list; }

    // A device's "platform" as text: a text as it is, another value as JSON, nothing when absent.
    static std::string platformText(const nlohmann::ordered_json& device);

  private:
    Gtk::ListBox _list;
};

}  // namespace quillfern
