#pragma once

#include <gtk/gtkunixprint.h>

#include "async/g_object_ptr.h"
#include "async/task.h"

namespace quillfern {

// GTK's printer that prints into a file, found by what it is (the printer of GTK's file print
// backend) rather than by its name, which GTK translates into the desktop's language ("Print to
// File", "In Datei drucken", "ファイルに出力する"). Gives none once the printers have all been
// listed without it.
Task<GObjectPtr<GtkPrinter>> findFilePrinter();

}  // namespace quillfern
