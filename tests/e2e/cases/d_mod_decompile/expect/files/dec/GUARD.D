BEGIN ~GUARD~

IF ~NumTimesTalkedTo(0)
~ THEN BEGIN 0 // from:
  SAY #2 /* ~Hello there.~ [HELLO1] */
  IF ~~ THEN REPLY #1 /* ~Long Sword~ */ GOTO 1
  IF ~~ THEN REPLY #5 /* ~Farewell.~ */ EXIT
  IF ~Global("Blessed","GLOBAL",0)
~ THEN REPLY #9 /* ~Any rumours?~ */ GOTO 4
END

IF ~~ THEN BEGIN 1 // from: 0.0
  SAY #4 /* ~A sword of
fine steel.~ */
  IF ~~ THEN REPLY #5 /* ~Farewell.~ */ EXIT
  IF ~Global("PriestOnSwords","GLOBAL",0)~ THEN DO ~SetGlobal("PriestOnSwords","GLOBAL",1)~ EXTERN ~PRIEST~ 4
END

IF ~~ THEN BEGIN 2 // from: PRIEST:3.0
  SAY #14 /* ~The priest speaks the truth.~ */
  IF ~~ THEN GOTO 3
END

IF ~~ THEN BEGIN 3 // from: 2.0
  SAY #10 /* ~May the light guide you.~ */
  IF ~~ THEN EXTERN ~PRIEST~ 0
END

IF ~~ THEN BEGIN 4 // from: 0.2
  SAY #8 /* ~They say the temple hides a secret.~ [RUMOUR1] */
  IF ~~ THEN REPLY #7 /* ~Tell me of the light.~ */ EXTERN ~PRIEST~ 0
  IF ~~ THEN REPLY #5 /* ~Farewell.~ */ EXIT
END
