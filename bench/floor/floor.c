/* The floor of the start-up benchmark: the least a GTK 3 + WebKitGTK 4.1 program
 * can do to show a page. One window, one web view with the default context and
 * settings, loading the URL given as the only argument.
 *
 * It prints one line per milestone on standard output, with CLOCK_MONOTONIC in
 * seconds, so that the driver can put them on its own time.monotonic() axis:
 *   mapped <t>   the window's map-event
 *   loaded <t>   the first load-changed FINISHED
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static void report(const char* what) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  printf("%s %lld.%09ld\n", what, (long long)now.tv_sec, now.tv_nsec);
  fflush(stdout);
}

static gboolean on_map_event(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget, (void)event, (void)data;
  static gboolean reported = FALSE;
  if (!reported) report("mapped");
  reported = TRUE;
  return FALSE;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  static gboolean reported = FALSE;
  if (event != WEBKIT_LOAD_FINISHED || reported) return;
  reported = TRUE;
  report("loaded");
  if (window) gtk_widget_show(GTK_WIDGET(window));
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const gboolean hidden = argc == 3 && g_str_equal(argv[1], "--hidden");
  if (argc != 2 && !hidden) {
    fprintf(stderr, "usage: %s [--hidden] URL\n", argv[0]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_role(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map_event), NULL);

  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), hidden ? window : NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
  gtk_widget_show(view);
  if (hidden)
    gtk_widget_realize(window);
  else
    gtk_widget_show(window);
  gtk_main();
  return 0;
}
