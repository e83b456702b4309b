/* Ask an X11 top-level window to close, as a window manager's close button does: sends the
   WM_DELETE_WINDOW client message to every window whose name contains the given text.
   Build: cc -O2 -o x11-close-window x11_close_window.c -lX11
   Use:   DISPLAY=:99 ./x11-close-window "VISLanto"    (exit 0 when at least one window was asked) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static int asked = 0;

static void visit(Display* d, Window w, const char* needle, Atom protocols, Atom del)
{
    char* name = NULL;
    if (XFetchName(d, w, &name) && name) {
        if (strstr(name, needle)) {
            XEvent ev;
            memset(&ev, 0, sizeof ev);
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = protocols;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = (long)del;
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, w, False, NoEventMask, &ev);
            asked++;
        }
        XFree(name);
    }
    Window root, parent, *kids = NULL;
    unsigned int n = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n; i++) visit(d, kids[i], needle, protocols, del);
        if (kids) XFree(kids);
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s TITLE-TEXT\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "cannot open display\n");
        return 2;
    }
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    visit(d, DefaultRootWindow(d), argv[1], protocols, del);
    XFlush(d);
    XCloseDisplay(d);
    if (!asked) {
        fprintf(stderr, "no window with \"%s\" in its name\n", argv[1]);
        return 1;
    }
    return 0;
}
