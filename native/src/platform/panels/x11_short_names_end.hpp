// No include guard: included at the end of a source that used the X
// headers, so later sources of a batched compile do not see their short
// macro names.
#undef None
#undef Bool
#undef Status
#undef Success
#undef True
#undef False
#undef Always
#undef CurrentTime
