// X11's headers make common words macros (None, Bool, Status, True, False,
// Success). A source file of the platform layer that includes them includes
// this header last, so that the macros end with that file and the files
// compiled after it in one batch can use those words as names; the layer's
// own code never uses them. Deliberately without an include guard.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
