// version: to be written.
