// file: to be written.
