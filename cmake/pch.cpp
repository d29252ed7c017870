// The file a precompiled-header group is made with; the headers come first.
