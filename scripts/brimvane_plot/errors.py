"""The one error a picture ends with: a missing or unreadable input, said in
words that name the file and what makes it."""


class InputError(Exception):
    pass
