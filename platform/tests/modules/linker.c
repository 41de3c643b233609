/* A module that links base.c's library but defines only its own export. */
extern int shared_export;
__attribute__((visibility("default"))) int own_export(void) { return shared_export + 1; }
