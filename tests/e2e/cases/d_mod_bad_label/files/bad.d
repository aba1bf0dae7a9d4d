APPEND GUARD
  IF ~~ THEN BEGIN lost
    SAY ~Where am I?~
    IF ~~ THEN GOTO nowhere
  END
END
