#!/usr/bin/perl
# Turns a licence text (UTF-8) into the RTF document the licence viewer shows:
# code page 1252, characters above 127 as \'hh escapes so that the file is
# plain ASCII, closed by one NUL byte as the resource lookup expects.
#   make-licence.pl IN.txt OUT.rtf LANGUAGE_NUMBER
# Markup of the text: "# " a title, "## " a section heading, a first line
# after the title in small type (the version), every other line a paragraph.
# The document names no colour: every character has the automatic colour, the
# system's window text colour, so that it stays readable in a high-contrast
# scheme (a fixed dark heading colour vanishes on its black background).
use strict;
use warnings;
use Encode qw(decode encode);

my ($in, $out, $lang) = @ARGV;
die "usage: $0 IN.txt OUT.rtf LANGUAGE_NUMBER\n" unless defined $lang && $lang =~ /^\d+$/;

sub escape {
  my $text = shift;
  my $bytes = encode('cp1252', $text, Encode::FB_CROAK);
  $bytes =~ s/([\\{}])/\\$1/g;
  $bytes =~ s/([\x80-\xff])/sprintf("\\'%02x", ord $1)/ge;
  return $bytes;
}

open my $fh, '<:raw', $in or die "$in: $!\n";
my @lines = split /\r?\n/, decode("UTF-8", scalar(do { local $/; <$fh> }), Encode::FB_CROAK);
close $fh;

my $rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang$lang"
  . "{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
  . "\\viewkind4\\uc1\\pard\\ql\\sa120\\f0\\fs18\r\n";
my $after_title = 0;
for my $line (@lines) {
  next if $line =~ /^\s*$/;
  if ($line =~ /^# (.*)/) {
    $rtf .= "\\pard\\qc\\sb120\\sa60\\b\\f1\\fs28 " . escape($1) . "\\b0\\par\r\n";
    $after_title = 1;
  } elsif ($after_title) {
    $rtf .= "\\pard\\qc\\sa240\\f0\\fs16 " . escape($line) . "\\par\r\n";
    $after_title = 0;
  } elsif ($line =~ /^## (.*)/) {
    $rtf .= "\\pard\\ql\\sb200\\sa80\\b\\f1\\fs20 " . escape($1) . "\\b0\\par\r\n";
  } else {
    $rtf .= "\\pard\\ql\\sa120\\f0\\fs18 " . escape($line) . "\\par\r\n";
  }
}
$rtf .= "}\r\n\0";

open my $o, '>:raw', $out or die "$out: $!\n";
print $o $rtf;
close $o or die "$out: $!\n";
