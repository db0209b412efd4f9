/* Keeps the link line of a target non-empty when its sources live in archives. */
__attribute__((weak)) int ks6_export_anchor;
