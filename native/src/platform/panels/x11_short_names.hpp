// No include guard: included after the X headers in every source that uses
// them. In a batched compile an earlier source may have included Xlib and
// then dropped the short macro names (x11_short_names_end.hpp), so the
// include guards keep them from coming back: they are restored here.
#ifndef Bool
#define Bool int
#define Status int
#define True 1
#define False 0
#define None 0L
#define Success 0
#define CurrentTime 0L
#define Always 2
#endif
