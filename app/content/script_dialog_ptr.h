#pragma once

#include <webkit/webkit.h>

#include <memory>

namespace quillfern {

// One reference to a page's script dialog (`webkit_script_dialog_ref`).
struct ScriptDialogUnref {
    void operator()(WebKitScriptDialog* dialog) const { webkit_script_dialog_unref(dialog); }
};
using ScriptDialogPtr = std::unique_ptr<WebKitScriptDialog, ScriptDialogUnref>;

}  // namespace quillfern
