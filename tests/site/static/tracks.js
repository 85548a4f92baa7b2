// The playlist: short tunes that the player synthesises with WebAudio, so the
// site needs no audio files. Notes are "name+octave:beats"; "-" is a rest.
window.SITE_TRACKS = [
  {
    title: 'Утренний свет', artist: 'Квартет Осциллятор', album: 'Синусоиды', bpm: 112, wave: 'sine',
    notes: 'C4:1 E4:1 G4:1 C5:1 B4:1 G4:1 E4:2 D4:1 F4:1 A4:1 D5:1 C5:1 A4:1 F4:2 ' +
           'E4:1 G4:1 C5:1 E5:1 D5:1 B4:1 G4:2 C5:4',
  },
  {
    title: 'Пилообразный вальс', artist: 'Пётр Фильтров', album: 'Три четверти', bpm: 138, wave: 'sawtooth',
    notes: 'A3:1 C4:1 E4:1 A4:2 E4:1 G3:1 B3:1 D4:1 G4:2 D4:1 F3:1 A3:1 C4:1 F4:2 C4:1 ' +
           'E3:1 G#3:1 B3:1 E4:3 -:3',
  },
  {
    title: 'Квадратный блюз', artist: 'Меандр', album: 'Восемь бит', bpm: 96, wave: 'square',
    notes: 'C4:1 Eb4:1 F4:1 F#4:1 G4:2 Bb4:1 G4:1 F4:2 Eb4:1 C4:1 -:1 C4:1 Eb4:1 F4:2 C4:4',
  },
  {
    title: 'Треугольная колыбельная', artist: 'Квартет Осциллятор', album: 'Синусоиды', bpm: 76, wave: 'triangle',
    notes: 'G4:2 E4:1 E4:1 G4:2 E4:1 E4:1 G4:1 A4:1 G4:1 F4:1 E4:2 D4:2 ' +
           'F4:2 D4:1 D4:1 F4:2 D4:1 D4:1 F4:1 G4:1 F4:1 E4:1 D4:2 C4:4',
  },
];
