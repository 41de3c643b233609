/* A library that exports a name, standing for a linked dependency. */
__attribute__((visibility("default"))) int shared_export = 7;
