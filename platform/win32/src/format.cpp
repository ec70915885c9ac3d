// format: to be written.
