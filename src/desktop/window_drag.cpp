// The window's side of files dragged onto its view: GTK's drag signals fed to the DragState,
// whose verdicts become the window's DragDrop events and the page's drag events.

#include "desktop/web_window.hpp"

namespace lyrnox::desktop {

namespace {

GdkAtom uri_list_atom() {
    return gdk_atom_intern_static_string("text/uri-list");
}

// A drag of files from outside: drags that start in the page itself stay the page's own.
bool is_file_drag(GdkDragContext* context) {
    // A source widget is returned only for drags started inside this application, such as one
    // started in the page; those are left to WebKit.
    if (gtk_drag_get_source_widget(context) != nullptr)
        return false;
    // Only external drags offering text/uri-list count; others, such as plain text, go to the view
    // as usual.
    for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
        GCharPtr name(gdk_atom_name(GDK_POINTER_TO_ATOM(item->data)));
        if (g_strcmp0(name.get(), "text/uri-list") == 0)
            return true;
    }
    return false;
}

}  // namespace

void WebWindow::connect_drag_signals() {
    connect(view_, "drag-motion", &WebWindow::on_drag_motion, this);
    connect(view_, "drag-leave", &WebWindow::on_drag_leave, this);
    connect(view_, "drag-drop", &WebWindow::on_drag_drop, this);
    connect(view_, "drag-data-received", &WebWindow::on_drag_data, this);
}

void WebWindow::drag_event(std::string_view name, const std::string& payload) {
    event(app::WindowEventKind::DragDrop);
    host_.emit(name, payload);
}

void WebWindow::cancel_pending_leave() {
    if (leave_source_)
        g_source_remove(leave_source_);
    leave_source_ = 0;
}

gboolean WebWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   guint time, gpointer self) {
    auto* window = as<WebWindow>(self);
    if (!is_file_drag(context))
        return FALSE;
    // The pointer came back before the leave was settled: the drag goes on.
    window->cancel_pending_leave();
    // The first motion of a drag asks for the paths, later motions report positions, and Wait
    // sends nothing.
    switch (window->drag_.motion(x, y)) {
        case DragState::Motion::AskForPaths:
            // The enter event carries the paths: ask for them first.
            gtk_drag_get_data(widget, context, uri_list_atom(), time);
            break;
        case DragState::Motion::Over:
            window->drag_event(kDragOverEvent,
                               drag_payload(nullptr, window->physical(x), window->physical(y)));
            break;
        case DragState::Motion::Wait:
            break;
    }
    // Reporting a copy action on each motion keeps the drop accepted for the source.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void WebWindow::on_drag_leave(GtkWidget* /*widget*/, GdkDragContext* context, guint /*time*/,
                              gpointer self) {
    auto* window = as<WebWindow>(self);
    // A leave that is already queued is not queued again.
    if (!is_file_drag(context) || window->leave_source_)
        return;
    // GTK emits drag-leave right before drag-drop too, so the leave waits for idle; a motion or
    // drop arriving first cancels it.
    window->leave_source_ = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* w = as<WebWindow>(data);
            // Cleared first so cancel_pending_leave never removes a source that has already
            // finished.
            w->leave_source_ = 0;
            if (w->drag_.leave())
                w->drag_event(kDragLeaveEvent, "null");
            return G_SOURCE_REMOVE;
        },
        window);
}

gboolean WebWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer self) {
    auto* window = as<WebWindow>(self);
    if (!is_file_drag(context))
        return FALSE;
    window->cancel_pending_leave();
    window->drag_.drop(x, y);
    // The paths are asked for again for the drop; on_drag_data then emits the drop event.
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
}

void WebWindow::on_drag_data(GtkWidget* /*widget*/, GdkDragContext* context, gint /*x*/, gint /*y*/,
                             GtkSelectionData* data, guint /*info*/, guint time, gpointer self) {
    auto* window = as<WebWindow>(self);
    // The stored view coordinates are scaled to physical pixels: x 100 at scale factor 2 gives
    // 200.
    const std::int64_t x = window->physical(window->drag_.x());
    const std::int64_t y = window->physical(window->drag_.y());
    const DragState::Arrival arrival = window->drag_.paths_arrived();
    // Data this drag state did not ask for is left to WebKit, with emission not stopped.
    if (arrival == DragState::Arrival::Ignore)
        return;
    std::vector<std::string> paths;
    // Missing or empty data gives an empty path list, and the event is still emitted.
    if (data && gtk_selection_data_get_length(data) > 0) {
        const guchar* bytes = gtk_selection_data_get_data(data);
        paths = paths_from_uri_list(
            std::string_view(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(gtk_selection_data_get_length(data))));
    }
    // Stopping the emission keeps WebKit's own handler from also taking the files into the page.
    g_signal_stop_emission_by_name(window->view_, "drag-data-received");
    if (arrival == DragState::Arrival::Drop) {
        // The drop is reported as done without asking the source to delete its data.
        gtk_drag_finish(context, TRUE, FALSE, time);
        window->drag_event(kDragDropEvent, drag_payload(&paths, x, y));
    } else {
        window->drag_event(kDragEnterEvent, drag_payload(&paths, x, y));
    }
}

}  // namespace lyrnox::desktop
